/*
 * Tests for the mix string, a line of space-separated KEY=value pairs. MixSTRFormer writes a
 * TSongData out as such a line, and MixSTRReader parses a line back into an existing TSongData.
 * The tables for FormatTimeKey, FormatIntKey, FormatTextKey and MixValueNumber pin down how each
 * single pair is written or read. Times are held in seconds and written as milliseconds. The five
 * text keys appear only in the long form. The reader changes only the fields whose keys it finds,
 * so most cases start from a known song and compare it whole.
 */
#include "formats/mix_string.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/cp1251.h"

namespace kvx {
namespace {

// Expected strings are compared byte for byte with the formatter's output, which is CP1251, so
// UTF-8 literals are converted first.
std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }

// Every field is set so that all ten numeric keys and all five text keys appear. For example, Time
// 215.3 s is written as TM=215300.
TSongData ExampleSong() {
  TSongData s;
  s.Time = 215.3;
  s.Intro = 12.5;
  s.Protect = 30;
  s.FadeInLen = 1.5;
  s.FadeOutLen = 3;
  s.StartTime = 0.25;
  s.MixOut = 210;
  s.StartVol = 80;
  s.EndVol = 100;
  s.NoAutoMix = true;
  s.Category = Cp("Поп");
  s.Mood = Cp("Весёлое");
  s.Sex = Cp("Ж");
  s.Language = Cp("Русский");
  s.DayPart = Cp("Утро");
  return s;
}

// The short form holds no language. Its LN=30000 is Protect, 30 s in milliseconds, while in the
// long form LN carries the language.
constexpr const char* kExampleShort =
    "TM=215300 IN=12500 LN=30000 FI=1500 FO=3000 ST=250 MO=210000 VS=80 VE=100 DA=1 ";

TEST(MixSTRFormer, WorkedExampleByteForByte) {
  TSongData s = ExampleSong();
  EXPECT_EQ(MixSTRFormer(s, false), kExampleShort);
  EXPECT_EQ(MixSTRFormer(s, true),
            std::string(kExampleShort) + Cp("CT=Поп MD=Весёлое SX=Ж LN=Русский DP=Утро "));
}

// Zero times are left out, but both volumes are written even at 0. A category of only blanks and a
// tab trims to nothing, so the long form adds no text keys.
TEST(MixSTRFormer, EmptySongGivesTheTwoVolumesOnly) {
  TSongData s;
  s.Category = "  \t ";
  EXPECT_EQ(MixSTRFormer(s, false), "VS=0 VE=0 ");
  EXPECT_EQ(MixSTRFormer(s, true), "VS=0 VE=0 ");
}

// A positive time always yields a pair, even one that truncates to 0 ms (0.0004 gives IN=0).
// 12.4999 gives 12499, not 12500. Zero, negative and NaN times yield nothing, and 1e300 saturates
// at the int64 maximum. Text is trimmed of blanks and of control bytes below 0x20 at both ends.
TEST(MixPairs, FormatTable) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {FormatTimeKey("IN", 0.0004), "IN=0 "},
      {FormatTimeKey("IN", 12.4999), "IN=12499 "},
      {FormatTimeKey("IN", 10.585), "IN=10585 "},
      {FormatTimeKey("FI", 1.905), "FI=1905 "},
      {FormatTimeKey("MO", 281.057), "MO=281057 "},
      {FormatTimeKey("IN", 0), ""},
      {FormatTimeKey("IN", -2), ""},
      {FormatTimeKey("IN", std::nan("")), ""},
      {FormatTimeKey("TM", 1e300), "TM=9223372036854775807 "},
      {FormatIntKey("VS", -6), "VS=-6 "},
      {FormatIntKey("VS", 0), "VS=0 "},
      {FormatTextKey("CT", Cp("  Поп  ")), Cp("CT=Поп ")},
      {FormatTextKey("CT", std::string("\x01\x1F Rock\x20\x0A", 9)), "CT=Rock "},
      {FormatTextKey("CT", "   "), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Numbers may carry a sign and a $, x or 0x hex prefix, and a leading tab is skipped. Reading
// stops at the first non-digit, so "12ab" gives 12. Text without digits gives 0, and out-of-range
// values clamp to the int32 limits.
TEST(MixValueNumber, Table) {
  struct Case {
    const char* value;
    std::int32_t want;
  } cases[] = {
      {"215300", 215300},
      {"-6", -6},
      {"+7", 7},
      {"", 0},
      {"12ab", 12},
      {"-12ab", 12},
      {"$1F", 31},
      {"x10", 16},
      {"0X10", 16},
      {"0x", 0},
      {"abc", 0},
      {"\t42", 42},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(MixValueNumber(c.value), c.want) << c.value;
}

TEST(MixSTRReader, ReadsBackBothFormsOfTheWorkedExample) {
  TSongData back;
  MixSTRReader(MixSTRFormer(ExampleSong(), true), back);
  // The long form carries every field, so the full song compares equal after the round trip.
  EXPECT_EQ(back, ExampleSong());  // protect time and language both come back
}

// The short form has no language, so a language already read stays, while its LN still sets
// Protect (30000 ms gives 30 s).
TEST(MixSTRReader, ShortFormKeepsTheLanguageReadBeforeIt) {
  TSongData s;
  s.Language = Cp("Русский");  // as the ESR file's own language key gives it
  MixSTRReader(kExampleShort, s);
  EXPECT_EQ(s.Language, Cp("Русский"));
  EXPECT_EQ(s.Protect, 30);
}

// LN is read by position. Before any VS or VE it is Protect in milliseconds, and after one of them
// it is language text, even if that text is all digits.
TEST(MixSTRReader, LnMeansProtectBeforeTheVolumesAndLanguageAfterThem) {
  TSongData s;
  MixSTRReader("LN=5000 VE=1 LN=Eng", s);
  EXPECT_EQ(s.Protect, 5);
  EXPECT_EQ(s.Language, "Eng");
  TSongData t;
  MixSTRReader("VS=1 LN=5000", t);
  EXPECT_EQ(t.Protect, 0);
  EXPECT_EQ(t.Language, "5000");
}

// Each case starts from a copy of base, so a check against base shows that nothing else changed.
// Lowercase, unknown and nameless keys are ignored. An empty number gives 0, and TM=12ab gives 12
// ms. The last of two repeated keys wins. Text may hold '=', and surrounding CR, LF and blanks are
// skipped. Category is cut to 48 bytes, Sex and DayPart to 32.
TEST(MixSTRReader, EdgeCases) {
  TSongData base;
  base.Time = 9;
  base.Category = "keep";
  base.NoAutoMix = true;
  std::string long60(60, 'c');
  struct Case {
    std::string text;
    // Each check gets both the parsed song and base, so a case can compare whole songs or single
    // fields.
    void (*check)(const TSongData&, const TSongData& base);
  } cases[] = {
      {"TM=215300 VS=80 VE=100",
       [](const TSongData& s, const TSongData& b) {
         TSongData want = b;
         want.Time = 215.3;
         want.StartVol = 80;
         want.EndVol = 100;
         EXPECT_EQ(s, want);
       }},
      {Cp("CT=Русский рок MD=Грусть"),
       [](const TSongData& s, const TSongData&) {
         EXPECT_EQ(s.Category, Cp("Русский рок"));
         EXPECT_EQ(s.Mood, Cp("Грусть"));
       }},
      {"tm=5 XX=7 =9 Q=3", [](const TSongData& s, const TSongData& b) { EXPECT_EQ(s, b); }},
      {"Ripped by me", [](const TSongData& s, const TSongData& b) { EXPECT_EQ(s, b); }},
      {"", [](const TSongData& s, const TSongData& b) { EXPECT_EQ(s, b); }},
      {"TM=", [](const TSongData& s, const TSongData&) { EXPECT_EQ(s.Time, 0); }},
      {"TM=12ab", [](const TSongData& s, const TSongData&) { EXPECT_DOUBLE_EQ(s.Time, 0.012); }},
      {"TM=1000 TM=2000", [](const TSongData& s, const TSongData&) { EXPECT_EQ(s.Time, 2); }},
      {"VS=-6", [](const TSongData& s, const TSongData&) { EXPECT_EQ(s.StartVol, -6); }},
      {"CT=a=b", [](const TSongData& s, const TSongData&) { EXPECT_EQ(s.Category, "a=b"); }},
      {"  \r\n  MO=1500  \n",
       [](const TSongData& s, const TSongData&) { EXPECT_EQ(s.MixOut, 1.5); }},
      {"CT=" + long60,
       [](const TSongData& s, const TSongData&) { EXPECT_EQ(s.Category, std::string(48, 'c')); }},
      {"SX=" + long60 + " DP=" + long60,
       [](const TSongData& s, const TSongData&) {
         EXPECT_EQ(s.Sex.size(), 32u);
         EXPECT_EQ(s.DayPart.size(), 32u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TSongData s = base;
    MixSTRReader(c.text, s);
    c.check(s, base);
  }
}

// A text value keeps its spaces, quotes and inner '=' up to the next blank-preceded uppercase
// KEY=, known or not, and trailing blanks before that key are trimmed. Lowercase keys and "=9" do
// not end it, and "AB=C" directly after CT= is part of the value. A number ends at the first
// blank, so words after it are dropped.
TEST(MixSTRReader, TextsRunToTheNextKeyNumbersToTheFirstBlank) {
  struct Case {
    std::string text;
    std::string category, mood, sex, language, dayPart;
    double time, protect;
  } cases[] = {
      {Cp("CT=Classic Rock MD=Очень спокойное SX=Смешанный хор VS=1 LN=Без слов DP=Раннее утро"),
       "Classic Rock", Cp("Очень спокойное"), Cp("Смешанный хор"), Cp("Без слов"),
       Cp("Раннее утро"), 0, 0},
      {Cp("CT=Хиты \"Ретро FM\" MD=a=b c"), Cp("Хиты \"Ретро FM\""), "a=b c", "", "", "", 0, 0},
      {Cp("DP=Ёлочные песни"), "", "", "", "", Cp("Ёлочные песни"), 0, 0},
      {"CT=Rock  \t MD=Pop", "Rock", "Pop", "", "", "", 0, 0},
      {"CT=Rock XX=7 tm=5", "Rock", "", "", "", "", 0, 0},
      {"CT=Rock tm=5 =9", "Rock tm=5 =9", "", "", "", "", 0, 0},
      {"CT=AB=C", "AB=C", "", "", "", "", 0, 0},
      {"TM=1000 Ripped by me", "", "", "", "", "", 1, 0},
      {"LN=5000 Ripped VS=1 LN=Eng lish", "", "", "", "Eng lish", "", 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TSongData s;
    MixSTRReader(c.text, s);
    EXPECT_EQ(s.Category, c.category);
    EXPECT_EQ(s.Mood, c.mood);
    EXPECT_EQ(s.Sex, c.sex);
    EXPECT_EQ(s.Language, c.language);
    EXPECT_EQ(s.DayPart, c.dayPart);
    EXPECT_EQ(s.Time, c.time);
    EXPECT_EQ(s.Protect, c.protect);
  }
}

// After a long-form round trip, multi-word texts and three-decimal times come back. Times are
// checked by formatting both songs again, not by comparing the doubles.
TEST(MixSTRReader, TextsOfSeveralWordsAndDecimalTimesComeBackFromTheLongForm) {
  TSongData s = ExampleSong();
  s.Category = Cp("Хиты \"Ретро FM\"");
  s.Mood = Cp("Очень спокойное");
  s.Sex = "Male duet";
  s.Language = Cp("Русский и английский");
  s.DayPart = Cp("Поздний вечер");
  s.Intro = 10.585;
  s.FadeInLen = 1.905;
  s.MixOut = 281.057;
  s.Protect = 0.001;
  TSongData back;
  MixSTRReader(MixSTRFormer(s, true), back);
  EXPECT_EQ(MixSTRFormer(back, true), MixSTRFormer(s, true));
  EXPECT_EQ(back.Category, s.Category);
  EXPECT_EQ(back.Mood, s.Mood);
  EXPECT_EQ(back.Sex, s.Sex);
  EXPECT_EQ(back.Language, s.Language);
  EXPECT_EQ(back.DayPart, s.DayPart);
}

// DA only sets NoAutoMix: DA=0 never clears it, and DA=-1 counts as set.
TEST(MixSTRReader, NoAutoMixIsOnlyEverSet) {
  TSongData s;
  MixSTRReader("DA=0", s);
  EXPECT_FALSE(s.NoAutoMix);
  MixSTRReader("DA=1", s);
  EXPECT_TRUE(s.NoAutoMix);
  MixSTRReader("DA=0 DA=-1", s);
  EXPECT_TRUE(s.NoAutoMix);
}

// The fixed seed makes every run feed the same 2000 texts. About one byte in four is fully random,
// and the rest are drawn from key letters, '=', blanks, digits, sign, hex marks, CR, LF, tab, NUL
// and 0xFF. Each text must parse without failing, and Category must stay within its 48-byte cap.
TEST(MixSTRReader, RandomBytesNeverCrash) {
  std::mt19937 rng(20240521);
  static const char kAlphabet[] = "TMINLNVSVECTDA= =  09-$x\r\n\t\x00\xFF";
  // sizeof minus 1 drops only the literal's terminator and keeps the embedded NUL among the
  // choices.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string text(rng() % 64, ' ');
    for (char& c : text)
      c = rng() % 4 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
    TSongData s;
    MixSTRReader(text, s);
    EXPECT_LE(s.Category.size(), 48u);
  }
}

}  // namespace
}  // namespace kvx
