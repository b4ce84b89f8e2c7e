/*
 * Checks the EnumName table helpers with a three-value enum. ListedInOrder runs at compile time
 * and accepts only a table whose entries follow the enum values in order, with none missing.
 * EnumKey and EnumText give the matching entry's key and text, or empty strings for a value the
 * table lacks.
 */
#include "common/enum_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kvx {
namespace {

enum class Light { Red, Amber, Green };

constexpr EnumName<Light> kLights[] = {
    {Light::Red, "red", "красный"},
    {Light::Amber, "amber", "жёлтый"},
    {Light::Green, "green", "зелёный"},
};
constexpr EnumName<Light> kShuffled[] = {
    {Light::Red, "red", "красный"},
    {Light::Green, "green", "зелёный"},
    {Light::Amber, "amber", "жёлтый"},
};
constexpr EnumName<Light> kGap[] = {
    {Light::Red, "red", "красный"},
    {Light::Green, "green", "зелёный"},
};

TEST(EnumNames, ATableOutOfOrderIsCaught) {
  // These are static_asserts, so a shuffled table or one with a gap fails the build rather than a
  // test run.
  static_assert(ListedInOrder(kLights));
  static_assert(!ListedInOrder(kShuffled));
  static_assert(!ListedInOrder(kGap));
}

TEST(EnumNames, EachValueGivesItsKeyAndText) {
  struct Case {
    Light value;
    std::string key, text;
  } cases[] = {
      {Light::Red, "red", "красный"},
      {Light::Amber, "amber", "жёлтый"},
      {Light::Green, "green", "зелёный"},
      {static_cast<Light>(3), "", ""},  // a value the table lacks
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnumKey(kLights, c.value), c.key);
    EXPECT_EQ(EnumText(kLights, c.value), c.text);
  }
}

}  // namespace
}  // namespace kvx
