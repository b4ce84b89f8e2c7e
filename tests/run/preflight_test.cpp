/*
 * Checks `CheckPreflight`, which returns an empty string when a run may go ahead and otherwise a
 * message saying why nothing was written. Also checks `SizeText`, which formats byte counts in
 * that message.
 */
#include "run/preflight.h"

#include <gtest/gtest.h>

#include "fileops/recording_file_ops.h"
#include "support/faulty_file_ops.h"
#include "support/temp_folder.h"

namespace kvx {
namespace {

TEST(Preflight, StopsForAFolderNotWritableOrTooLittleSpace) {
  test::TempFolder tmp;
  fs::create_directory(tmp / "dest");
  struct Case {
    const char* name;
    std::uintmax_t bytes;
    std::uintmax_t free;
    bool denied;
    std::string message;
  };
  const std::string dest = (tmp / "dest" / "new").string();
  // 3 * 1024 * 1024 bytes prints as "3,0 МБ" and 1536 * 1024 as "1,5 МБ". Copying 0 bytes passes
  // even with 0 bytes free.
  const Case cases[] = {
      {"enough", 100, 100, false, ""},
      {"nothing to copy", 0, 0, false, ""},
      {"too little", 3 * 1024 * 1024, 1536 * 1024, false,
       "Недостаточно места в папке " + dest +
           ": нужно 3,0 МБ, свободно 1,5 МБ. Ничего не записано."},
      {"not writable", 1, 100, true, "Нет права записи в папку " + dest + ". Ничего не записано."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FaultyFileOps faults;
    // The recorder wraps the faulty ops, so any file step the check made would show in `steps()`.
    // The check must make none.
    RecordingFileOps ops(faults);
    faults.SetFreeSpace(c.free);
    // A folder still to be made is judged by the nearest one that exists.
    if (c.denied) faults.DenyWriting(tmp / "dest");
    Preflight check;
    check.destination = tmp / "dest" / "new";
    check.written = {check.destination};
    check.bytesToCopy = c.bytes;
    EXPECT_EQ(CheckPreflight(check, ops), c.message);
    EXPECT_EQ(ops.steps().size(), 0u);
  }
}

TEST(Preflight, SizeText) {
  // Up to 1023 a size stays in bytes. From 1024 it moves up a unit, with one decimal digit after a
  // comma, so 5ull << 30 prints as "5,0 ГБ".
  const std::pair<std::uintmax_t, const char*> cases[] = {
      {0, "0 байт"},           {1023, "1023 байт"},    {1024, "1,0 КБ"},
      {1536 * 1024, "1,5 МБ"}, {5ull << 30, "5,0 ГБ"}, {3ull << 40, "3,0 ТБ"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

}  // namespace
}  // namespace kvx
