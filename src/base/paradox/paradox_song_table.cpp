/*
 * Implements SongTable over one Paradox table file that is held whole in memory as a TableFile.
 * Reads take the current row, or the scratch record while a row is being appended or edited. The
 * Set calls fill the scratch, and Post appends it or rewrites the row with it, committing at once
 * outside a transaction or at CommitTransaction inside one. A map from each path to its first row
 * serves Locate; Post, Delete and load keep it in step. Writes hold the file's exclusive lock,
 * read the file again when another writer changed it, and are refused while writeRefusal finds a
 * reason.
 */
#include "base/paradox/paradox_song_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/date_root_text.h"
#include "base/paradox/paradox_code_page.h"
#include "base/paradox/paradox_format.h"
#include "base/paradox/paradox_journal.h"
#include "base/paradox/paradox_table_file.h"
#include "base/russian_collation.h"
#include "base/song_columns.h"
#include "base/song_fields.h"
#include "common/ascii_case.h"
#include "common/number_text.h"
#include "fileops/file_lock.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using namespace paradox;

// Gives the shortest text that reads back as the same double, so 0.5 gives "0.5". It gives an
// empty string if to_chars fails.
std::string numberText(double v) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return std::string(text, ec == std::errc() ? end : text);
}

bool isIntegerType(std::uint8_t t) {
  return t == kShort || t == kLong || t == kAutoIncrement || t == kDate || t == kTime;
}
bool isDoubleType(std::uint8_t t) { return t == kMoney || t == kNumber || t == kTimestamp; }
bool isWritableType(std::uint8_t t) {
  return t == kAlpha || isIntegerType(t) || isDoubleType(t) || t == kLogical;
}

// The text of an alpha field as stored: up to the first NUL.
std::string_view alphaBytes(const char* rec, const Field& f) {
  // With no NUL, the text fills the field's whole width.
  const char* p = rec + f.offset;
  const void* nul = std::memchr(p, 0, f.size);
  return {p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : f.size};
}

// A field's value as a number; nullopt for NULL and for types without one.
std::optional<double> numberOf(const char* rec, const Field& f) {
  const char* p = rec + f.offset;
  if (isIntegerType(f.type)) {
    auto v = ReadInteger(p, f.size);
    return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
  }
  if (isDoubleType(f.type)) return ReadDouble(p);
  if (f.type == kLogical) {
    // Byte 0 is NULL, 0x80 is false, and any other byte is true. For example, 0x81 gives 1.0.
    const auto b = static_cast<unsigned char>(*p);
    if (b == 0) return std::nullopt;
    return b == 0x80 ? 0.0 : 1.0;
  }
  return std::nullopt;
}

// A field's value as a date-time (days since 30 December 1899), by the field's type.
std::optional<double> dateTimeOf(const char* rec, const Field& f) {
  // A date of 693595 gives 1.0, which is 31 December 1899. A time of 43200000 ms gives 0.5. A
  // timestamp is milliseconds counted from day 1, so it is divided and then shifted by the epoch.
  auto v = numberOf(rec, f);
  if (!v) return std::nullopt;
  switch (f.type) {
    case kDate:
      return *v - kEpochDay;
    case kTime:
      return *v / kMsPerDay;
    case kTimestamp:
      return *v / kMsPerDay - kEpochDay;
    default:
      return v;
  }
}

void writeInteger(char* p, const Field& f, long long v) {
  // A 2-byte field takes ±32767 and any other size ±2147483647, so 40000 stored in a short field
  // becomes 32767.
  const long long limit = f.size == 2 ? 32767 : 2147483647;
  WriteInteger(p, f.size, std::clamp(v, -limit, limit));
}

long long toInteger(double v) {
  // NaN and magnitudes of 9.2e18 or more give 0, which keeps llround in range. Other values round
  // half away from zero, so 2.5 gives 3.
  if (!(v > -9.2e18 && v < 9.2e18)) return 0;
  return std::llround(v);
}

class ParadoxSongTable final : public SongTable {
 public:
  ParadoxSongTable(fs::path file, FileOps& ops)
      : file_(std::move(file)), fileText_(file_.string()), ops_(ops) {
    load();
  }

  // DateAdd rows are grouped by DateRootText and ordered by each group's earliest date. Other
  // fields give their distinct texts in CompareRussian order.
  std::vector<std::string> SelectRoots(RootField field) override {
    const Field& f = fieldNamed(RootFieldName(field));
    live();
    std::vector<std::string> roots;
    if (field == RootField::DateAdd) {
      std::map<std::string, double> first;  // root text -> earliest date
      for (std::size_t r = 0; r < table_->RowCount(); ++r) {
        const auto d = dateTimeOf(table_->Record(r), f);
        std::string key = d ? DateRootText(*d) : std::string();
        // A NULL date counts as −1e300, so its group always holds the smallest date.
        const double date = d ? *d : -1e300;
        auto [it, added] = first.emplace(std::move(key), date);
        if (!added) it->second = std::min(it->second, date);
      }
      std::vector<std::pair<std::string, double>> keys(first.begin(), first.end());
      std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        // The empty root always comes first, then the earliest date, then the text when dates tie.
        if (a.first.empty() != b.first.empty()) return a.first.empty();
        if (a.second != b.second) return a.second < b.second;
        return a.first < b.first;
      });
      for (auto& k : keys) roots.push_back(std::move(k.first));
      return roots;
    }
    // Texts equal under CompareRussian merge into one root, spelled as the first row that has it.
    auto less = [](const std::string& a, const std::string& b) { return CompareRussian(a, b) < 0; };
    std::set<std::string, decltype(less)> distinct(less);
    for (std::size_t r = 0; r < table_->RowCount(); ++r)
      distinct.insert(textOf(table_->Record(r), f));
    roots.assign(distinct.begin(), distinct.end());
    return roots;
  }

  void SelectSongs(RootField field, const std::string* root,
                   const std::function<void(const SongListRow&)>& each) override {
    const Field& name = fieldNamed("FName");
    const Field& path = fieldNamed("FPath");
    const Field& artist = fieldNamed("FArtist");
    const Field* rootField = root ? &fieldNamed(RootFieldName(field)) : nullptr;
    live();
    struct Row {
      std::string name;
      std::size_t row;
    };
    std::vector<Row> rows;
    rows.reserve(table_->RowCount());
    for (std::size_t r = 0; r < table_->RowCount(); ++r) {
      const char* rec = table_->Record(r);
      // Rows are compared with the key rootKey builds, the same DateRootText that SelectRoots
      // gives for DateAdd, so a root from SelectRoots selects its rows.
      if (rootField && rootKey(field, rec, *rootField) != *root) continue;
      rows.push_back({textOf(rec, name), r});
    }
    // The stable sort keeps table order among songs of equal name.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return CompareRussian(a.name, b.name) < 0; });
    for (const Row& r : rows) {
      const char* rec = table_->Record(r.row);
      const std::string p = textOf(rec, path), a = textOf(rec, artist);
      each(SongListRow{r.name, p, a});
    }
  }

  // A row still being appended or edited is posted before the cursor moves. The same holds for
  // Locate and Next.
  bool First() override {
    postIfEditing();
    live();
    if (table_->RowCount() == 0) return false;
    current_ = 0;
    return true;
  }

  bool Locate(std::string_view path) override {
    // Throws when the table has no FPath column, because byPath_ is filled only through that
    // column.
    fieldNamed("FPath");
    postIfEditing();
    live();
    // The match is byte for byte on the CP1251 path text, and the cursor lands on the first row
    // that holds that path.
    auto it = byPath_.find(std::string(path));
    if (it == byPath_.end()) return false;
    current_ = it->second;
    return true;
  }

  bool Next() override {
    postIfEditing();
    live();
    // At the last row, or with no current row, Next returns false and leaves the cursor where it
    // was.
    if (!current_ || *current_ + 1 >= table_->RowCount()) return false;
    ++*current_;
    return true;
  }

  std::int64_t RowCount() override {
    live();
    return static_cast<std::int64_t>(table_->RowCount());
  }

  void RequireColumn(std::string_view column) override { fieldNamed(column); }

  std::string AsText(std::string_view column) override { return textAt(fieldNamed(column)); }
  double AsDateTime(std::string_view column) override { return dateTimeAt(fieldNamed(column)); }
  std::int32_t AsInteger(std::string_view column) override { return integerAt(fieldNamed(column)); }
  bool AsBoolean(std::string_view column) override { return booleanAt(fieldNamed(column)); }

  std::string FieldText(const SongField& field) override { return textAt(fieldOf(field)); }
  double FieldDateTime(const SongField& field) override { return dateTimeAt(fieldOf(field)); }
  std::int32_t FieldInteger(const SongField& field) override { return integerAt(fieldOf(field)); }
  bool FieldBoolean(const SongField& field) override { return booleanAt(fieldOf(field)); }

  std::string textAt(const Field& f) const { return textOf(row(), f); }
  double dateTimeAt(const Field& f) const {
    const char* rec = row();
    // Alpha fields are parsed as number text. Unparseable text and NULL both give 0.
    if (f.type == kAlpha) return ParseNumberText(textOf(rec, f)).value_or(0);
    return dateTimeOf(rec, f).value_or(0);
  }
  std::int32_t integerAt(const Field& f) const {
    const char* rec = row();
    const double d = f.type == kAlpha ? ParseNumberText(textOf(rec, f)).value_or(0)
                                      : numberOf(rec, f).value_or(0);
    // Values outside the int32 range give 0. Others are cut toward zero, so 3.9 gives 3 and −3.9
    // gives −3.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return 0;
    return static_cast<std::int32_t>(d);
  }
  bool booleanAt(const Field& f) const {
    const char* rec = row();
    if (f.type == kAlpha) {
      const std::string text = textOf(rec, f);
      // An alpha field is true for one of these words, compared through SameColumnName, or for any
      // non-zero number text, so "2" is true and "0" is false.
      for (std::string_view yes : {"true", "t", "yes", "y"})
        if (SameColumnName(text, yes)) return true;
      return ParseNumberText(text).value_or(0) != 0;
    }
    return numberOf(rec, f).value_or(0) != 0;
  }

  void Append() override {
    postIfEditing();
    requireWritable();
    // A record of zero bytes has every field NULL. Nothing reaches the table until Post.
    scratch_.assign(table_->header().recordSize, '\0');
    state_ = State::Insert;
  }

  void Edit() override {
    postIfEditing();
    live();
    if (!current_) throw std::runtime_error("Нет текущей строки в таблице песен " + fileText_);
    requireWritable();
    // Changes go to this copy and reach the table only at Post; reads see the copy meanwhile.
    scratch_.assign(table_->Record(*current_), table_->header().recordSize);
    state_ = State::Edit;
  }

  void SetText(std::string_view column, std::string_view value) override {
    setTextAt(settable(column), value);
  }
  void SetDateTime(std::string_view column, double value) override {
    const Field& f = settable(column);
    setDateTimeOrNumber(scratch_.data() + f.offset, f, value);
  }
  void SetInteger(std::string_view column, std::int32_t value) override {
    const Field& f = settable(column);
    setDateTimeOrNumber(scratch_.data() + f.offset, f, value);
  }
  void SetBoolean(std::string_view column, bool value) override {
    setBooleanAt(settable(column), value);
  }

  void SetFieldText(const SongField& field, std::string_view value) override {
    setTextAt(settable(field), value);
  }
  void SetFieldDateTime(const SongField& field, double value) override {
    const Field& f = settable(field);
    setDateTimeOrNumber(scratch_.data() + f.offset, f, value);
  }
  void SetFieldInteger(const SongField& field, std::int32_t value) override {
    const Field& f = settable(field);
    setDateTimeOrNumber(scratch_.data() + f.offset, f, value);
  }
  void SetFieldBoolean(const SongField& field, bool value) override {
    setBooleanAt(settable(field), value);
  }

  void setTextAt(const Field& f, std::string_view value) {
    char* p = scratch_.data() + f.offset;
    if (f.type == kAlpha) {
      // The text is cut to the field's width before conversion, and the byte tables keep its
      // length. It is then cut at any NUL and padded with zeros, so "AB\0C" is stored as "AB".
      std::string stored = texts_->FromCp1251(value.substr(0, std::min(value.size(), f.size)));
      stored.resize(std::min(stored.find('\0'), stored.size()));
      std::memset(p, 0, f.size);
      std::memcpy(p, stored.data(), stored.size());
      return;
    }
    auto number = ParseNumberText(value);
    // For a non-alpha field, text that does not parse as a number stores NULL.
    if (!number)
      std::memset(p, 0, f.size);
    else if (f.type == kLogical)
      setLogical(p, *number != 0);
    else
      setDateTimeOrNumber(p, f, *number);
  }
  void setBooleanAt(const Field& f, bool value) {
    if (f.type == kLogical)
      setLogical(scratch_.data() + f.offset, value);
    else
      setDateTimeOrNumber(scratch_.data() + f.offset, f, value ? 1 : 0);
  }

  void Post() override {
    if (state_ == State::Browse) return;
    const State state = state_;
    // Browse is set before anything can throw, so a failed Post never leaves the row still being
    // edited.
    state_ = State::Browse;
    // Outside a transaction the write holds the table for itself only as long as it takes.
    HeldForOneWrite held(*this);
    // The refresh runs only after the lock is held, so nothing can change the file between this
    // check and the commit.
    if (!inTransaction_) refreshForOneWrite(state == State::Insert);
    if (state == State::Insert) {
      // Every autoincrement field gets the table's next value, replacing whatever the caller set
      // in it.
      for (const Field& f : table_->header().fields)
        if (f.type == kAutoIncrement)
          WriteInteger(scratch_.data() + f.offset, f.size, table_->NextAutoIncrement());
      current_ = table_->Append(scratch_);
      // The map keeps a path's first row. A second row with the same path leaves the entry as it
      // is and sets samePaths_.
      if (pathField_ && !byPath_.emplace(textOf(scratch_.data(), *pathField_), *current_).second)
        samePaths_ = true;
    } else {
      // The old path is read before Rewrite replaces the record, so that repath can move the path
      // entry.
      const std::string oldPath = pathField_ ? textOf(table_->Record(*current_), *pathField_) : "";
      table_->Rewrite(*current_, scratch_);
      if (pathField_) repath(oldPath, *current_);
    }
    // Outside a transaction the commit happens while `held` still has the lock.
    if (!inTransaction_) commit();
  }

  // Only known song columns can be read this way. A NULL field, or a type not handled below, is
  // returned with `out` as it was built.
  StoredValue AsStored(std::string_view column) override {
    if (!FindSongColumn(column))
      throw std::runtime_error("Поле " + std::string(column) + " таблицы песен не записывается");
    const Field& f = fieldNamed(column);
    const char* p = row() + f.offset;
    StoredValue out;
    if (f.type == kAlpha) {
      out.kind = StoredValue::Kind::Text;
      out.text = texts_->ToCp1251(alphaBytes(row(), f));
    } else if (f.type == kLogical) {
      // The byte itself: 0x80 false, 0x81 true, 0 NULL.
      if (*p != 0) {
        out.kind = StoredValue::Kind::Integer;
        out.integer = static_cast<unsigned char>(*p);
      }
    } else if (isIntegerType(f.type)) {
      if (auto v = ReadInteger(p, f.size)) {
        out.kind = StoredValue::Kind::Integer;
        out.integer = *v;
      }
    } else if (isDoubleType(f.type)) {
      if (auto v = ReadDouble(p)) {
        out.kind = StoredValue::Kind::Real;
        out.real = *v;
      }
    }
    return out;
  }

  // Each kind is stored in the field's own form. An Integer put into a logical field becomes the
  // byte itself, so 0x81 gives true; a Real put into an integer field is rounded and clamped to
  // the field's range.
  void SetStored(std::string_view column, const StoredValue& value) override {
    const Field& f = settable(column);
    char* p = scratch_.data() + f.offset;
    switch (value.kind) {
      case StoredValue::Kind::Null:
        std::memset(p, 0, f.size);
        return;
      case StoredValue::Kind::Text:
        SetText(column, value.text);
        return;
      case StoredValue::Kind::Integer:
        if (f.type == kLogical)
          *p = static_cast<char>(value.integer);
        else if (isIntegerType(f.type))
          writeInteger(p, f, value.integer);
        else if (isDoubleType(f.type))
          WriteDouble(p, static_cast<double>(value.integer));
        else
          SetText(column, std::to_string(value.integer));
        return;
      case StoredValue::Kind::Real:
        if (isDoubleType(f.type))
          WriteDouble(p, value.real);
        else if (isIntegerType(f.type))
          writeInteger(p, f, toInteger(value.real));
        else
          SetText(column, numberText(value.real));
        return;
    }
  }

  void Delete() override {
    postIfEditing();
    live();
    if (!current_) throw std::runtime_error("Нет текущей строки в таблице песен " + fileText_);
    requireWritable();
    HeldForOneWrite held(*this);
    if (!inTransaction_) refreshForOneWrite(false);
    const std::size_t r = *current_;
    // The row is deleted with the cursor cleared, so there is no current row until First or Locate
    // is called.
    current_.reset();
    const std::string path = pathField_ ? textOf(table_->Record(r), *pathField_) : "";
    table_->Delete(r);
    if (pathField_) {
      // Later rows moved up by one; a path whose first row went may have another, later one.
      auto it = byPath_.find(path);
      if (it != byPath_.end() && it->second == r) byPath_.erase(it);
      for (auto& [p, row] : byPath_)
        if (row > r) --row;
      // Only when paths have been shared does this look for the path's next row. For example, if
      // rows 2 and 5 share P and row 2 is deleted, row 5 becomes row 4 and is entered for P.
      if (samePaths_)
        for (std::size_t o = r; o < table_->RowCount(); ++o)
          if (textOf(table_->Record(o), *pathField_) == path) {
            byPath_.emplace(path, o);
            break;
          }
    }
    if (!inTransaction_) commit();
  }

  // The table is held from here to the transaction's end, and read again first if another
  // writer changed it since: what the transaction reads is what it writes over.
  void BeginTransaction() override {
    postIfEditing();
    if (inTransaction_)
      throw std::runtime_error("Транзакция таблицы песен " + fileText_ + " уже начата");
    requireWritable();
    // The lock is required here; Busy or Failed throws before the transaction starts.
    lockTable(lock_, LockMode::Exclusive, true);
    try {
      // If the file changed since it was read, it is read again and the cursor dropped. When that
      // read fails, the lock is released before the error goes on.
      if (!table_->Current(file_)) {
        load();
        current_.reset();
      }
    } catch (...) {
      lock_.Unlock();
      throw;
    }
    inTransaction_ = true;
  }

  void CommitTransaction() override {
    if (!inTransaction_) return;
    postIfEditing();
    // A dry transaction cannot be committed: this throws with the transaction still open, so only
    // RollbackTransaction ends it.
    if (dry_) throw std::runtime_error("Пробный прогон не записывает таблицу песен " + fileText_);
    inTransaction_ = false;
    // The lock is released when this scope ends, whether the commit succeeds or throws.
    Release release{lock_};
    commit();
  }

  // Its rows stay in memory, as those of every transaction do until its commit, and no lock is
  // taken: the file is only read.
  void BeginDryTransaction() override {
    postIfEditing();
    if (inTransaction_)
      throw std::runtime_error("Транзакция таблицы песен " + fileText_ + " уже начата");
    requireWritable();
    inTransaction_ = true;
    dry_ = true;
  }

  // The rows live in memory until a commit writes them: reading the file again drops them.
  void RollbackTransaction() override {
    // Browse is set before anything else, so a row still being edited is dropped rather than
    // posted.
    state_ = State::Browse;
    if (!inTransaction_) return;
    inTransaction_ = false;
    dry_ = false;
    Release release{lock_};
    try {
      // Reading the file again drops every uncommitted row. If that read fails, table_ stays empty
      // and every later call reports it through live().
      load();
    } catch (const std::runtime_error&) {
      table_.reset();
      throw;
    }
  }

  SongTableInfo Info() override {
    live();
    const Header& h = table_->header();
    SongTableInfo info;
    info.engine = "Paradox";
    info.level = std::to_string(Level(h.versionId));
    info.codePage = texts_->codePage();
    for (const Field& f : h.fields) {
      std::string type = TypeLetter(f.type);
      // Alpha and bytes fields show their size, and blob types show the size byte less 10, so A40
      // gives "A40" and a memo with size byte 12 gives "M2".
      if (f.type == kAlpha || f.type == kBytes || (f.type >= kMemo && f.type <= kGraphic))
        type += std::to_string(f.type == kAlpha || f.type == kBytes ? f.size : f.size - 10);
      info.columns.push_back({texts_->ToCp1251(f.name), type});
    }
    info.rows = static_cast<std::int64_t>(table_->RowCount());
    if (auto reason = writeRefusal()) {
      info.writable = false;
      info.readOnlyReason = *reason;
    }
    return info;
  }

 private:
  enum class State { Browse, Insert, Edit };

  // Lets go of the table's lock at the end of a scope.
  struct Release {
    FileLock& lock;
    ~Release() { lock.Unlock(); }
  };

  // The table held for one write outside a transaction, let go at the end of its scope.
  class HeldForOneWrite {
   public:
    explicit HeldForOneWrite(ParadoxSongTable& table) : table_(table) {
      // Inside a transaction the lock is already held and is not taken again. The destructor then
      // leaves it alone too.
      if (table_.inTransaction_) return;
      table_.lockTable(table_.lock_, LockMode::Exclusive, true);
      held_ = true;
    }
    ~HeldForOneWrite() {
      if (held_) table_.lock_.Unlock();
    }
    HeldForOneWrite(const HeldForOneWrite&) = delete;
    HeldForOneWrite& operator=(const HeldForOneWrite&) = delete;

   private:
    ParadoxSongTable& table_;
    bool held_ = false;
  };

  // Takes the table file's lock in `mode` into `lock`, waiting for other writers or readers as
  // long as a song table waits. A lock that cannot be had at all fails only when `required`:
  // without it a reader goes on, as no writer can have written either.
  void lockTable(FileLock& lock, LockMode mode, bool required) {
    // Busy always throws, even when the lock is not required.
    switch (lock.Lock(file_, mode, std::chrono::milliseconds(kSongTableBusyWaitMs))) {
      case LockResult::Locked:
        return;
      case LockResult::Busy:
        throw std::runtime_error("Таблица песен " + fileText_ + " занята другой программой");
      case LockResult::Failed:
        if (!required) return;
        throw std::runtime_error("Таблица песен " + fileText_ +
                                 " не записывается: её файл не удаётся заблокировать от "
                                 "других программ");
    }
  }

  // A write outside a transaction, with the table held: a file changed by another writer since
  // it was read is read again. A new row does not depend on the others and is written into it;
  // a change of a row read before is refused, as that row may be another one now.
  void refreshForOneWrite(bool inserting) {
    // An unchanged file needs nothing. If it changed, an insert still goes through when the fields
    // kept the same layout, and any edit or delete is refused after the new read.
    if (table_->Current(file_)) return;
    const Header before = table_->header();
    load();
    if (!inserting || !sameLayout(before, table_->header()))
      throw std::runtime_error(ChangedSinceReadMessage(file_));
  }

  static bool sameLayout(const Header& a, const Header& b) {
    // Names are compared byte for byte here, not through SameColumnName.
    if (a.recordSize != b.recordSize || a.fields.size() != b.fields.size()) return false;
    for (std::size_t i = 0; i < a.fields.size(); ++i)
      if (a.fields[i].name != b.fields[i].name || a.fields[i].type != b.fields[i].type ||
          a.fields[i].offset != b.fields[i].offset || a.fields[i].size != b.fields[i].size)
        return false;
    return true;
  }

  // Reads the table file, under a shared lock unless a write of this table holds it already. A
  // journal found beside it under the lock is one whose writer is gone (a writer keeps the table
  // locked for as long as its journal lives): its commit is rolled back first.
  void load() {
    // table_ is emptied first, so a failure anywhere below leaves no stale rows, and live()
    // reports it.
    table_.reset();
    FileLock reading;
    // A lock already held by a write of this table is used as it is; otherwise a local shared lock
    // covers the read and is released on return.
    FileLock& lock = lock_.held() ? lock_ : reading;
    if (!lock.held()) lockTable(lock, LockMode::Shared, false);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(JournalPathOf(file_), ec))) {
      // The lock is raised to exclusive for the rollback, but it is not required, as with the
      // shared lock.
      if (!lock.held() || lock.mode() != LockMode::Exclusive)
        lockTable(lock, LockMode::Exclusive, false);
      RollBack(ops_, file_);
    }
    table_.emplace(TableFile::Load(file_));
    const Header& h = table_->header();
    // A header with no code page is read as DOS 866.
    const std::uint16_t codePage = h.codePage ? h.codePage : kDefaultDosCodePage;
    texts_ = CodePageTexts::For(codePage);
    if (!texts_) {
      table_.reset();
      throw std::runtime_error("Таблица песен " + fileText_ + " записана в кодовой странице " +
                               std::to_string(codePage) + ", которую программа не переводит");
    }
    // pathField_ and fieldOf_ point into the new table_'s header, so they are found again on every
    // load and must not outlive it.
    pathField_ = findField("FPath");
    for (const SongField& field : kSongFields)
      fieldOf_[SongFieldIndex(field)] = findField(field.column);
    byPath_.clear();
    samePaths_ = false;
    if (pathField_) {
      byPath_.reserve(table_->RowCount());
      for (std::size_t r = 0; r < table_->RowCount(); ++r)
        if (!byPath_.emplace(textOf(table_->Record(r), *pathField_), r).second) samePaths_ = true;
    }
    // The cursor keeps its row number if that row still exists after the read.
    if (current_ && *current_ >= table_->RowCount()) current_.reset();
  }

  // A failed commit leaves memory ahead of the file; the table is read again, and if even that
  // fails every later use reports it.
  void commit() {
    if (!table_->Changed()) return;
    try {
      // The refusal is checked again at commit time because another program's lock or index files
      // may have appeared since the write began.
      if (auto reason = writeRefusal())
        throw std::runtime_error("Таблица песен " + fileText_ + " не записывается: " + *reason);
      table_->Commit(ops_, file_);
    } catch (const std::runtime_error&) {
      try {
        load();
      } catch (const std::runtime_error&) {
        table_.reset();
      }
      throw;
    }
  }

  void live() const {
    if (!table_)
      throw std::runtime_error("Таблица песен " + fileText_ +
                               " не прочитана после ошибки записи; откройте её снова");
  }

  const Field* findField(std::string_view name) const {
    // The first field whose name matches through SameColumnName wins.
    for (const Field& f : table_->header().fields)
      if (SameColumnName(f.name, name)) return &f;
    return nullptr;
  }

  const Field& fieldNamed(std::string_view name) const {
    live();
    const Field* f = findField(name);
    if (!f)
      throw std::runtime_error("В таблице песен " + fileText_ + " нет поля " + std::string(name));
    return *f;
  }

  // A field's column, found when the table was read.
  const Field& fieldOf(const SongField& field) const {
    live();
    const Field* f = fieldOf_[SongFieldIndex(field)];
    if (!f)
      throw std::runtime_error("В таблице песен " + fileText_ + " нет поля " +
                               std::string(field.column));
    return *f;
  }

  const Field& settable(std::string_view column) const {
    requireEditing();
    const SongColumn* known = FindSongColumn(column);
    if (!known)
      throw std::runtime_error("Поле " + std::string(column) + " таблицы песен не записывается");
    // The field is looked up by the known column's name, while the error messages keep the text
    // the caller passed.
    return writable(fieldNamed(known->name), column);
  }
  const Field& settable(const SongField& field) const {
    requireEditing();
    return writable(fieldOf(field), field.column);
  }
  void requireEditing() const {
    if (state_ == State::Browse)
      throw std::runtime_error("Строка таблицы песен " + fileText_ + " не в режиме правки");
  }
  const Field& writable(const Field& f, std::string_view column) const {
    if (!isWritableType(f.type))
      throw std::runtime_error("Поле " + std::string(column) + " таблицы песен " + fileText_ +
                               " имеет тип " + TypeLetter(f.type) + ", который не записывается");
    return f;
  }

  const char* row() const {
    live();
    // While a row is being appended or edited, every read sees the scratch record instead of the
    // table's.
    if (state_ != State::Browse) return scratch_.data();
    if (!current_) throw std::runtime_error("Нет текущей строки в таблице песен " + fileText_);
    return table_->Record(*current_);
  }

  std::string textOf(const char* rec, const Field& f) const {
    if (f.type == kAlpha) return texts_->ToCp1251(alphaBytes(rec, f));
    if (f.type == kLogical) {
      auto v = numberOf(rec, f);
      return v ? (*v != 0 ? "True" : "False") : "";
    }
    // Dates and times read as day numbers, so a time of noon reads as "0.5".
    if (f.type == kDate || f.type == kTime || f.type == kTimestamp) {
      auto d = dateTimeOf(rec, f);
      return d ? numberText(*d) : "";
    }
    if (isIntegerType(f.type)) {
      auto v = ReadInteger(rec + f.offset, f.size);
      return v ? std::to_string(*v) : "";
    }
    auto v = numberOf(rec, f);
    return v ? numberText(*v) : "";
  }

  std::string rootKey(RootField field, const char* rec, const Field& f) const {
    if (field != RootField::DateAdd) return textOf(rec, f);
    // For DateAdd the key is DateRootText of the date, with an empty key for NULL; this matches
    // how SelectRoots groups the rows.
    auto d = dateTimeOf(rec, f);
    return d ? DateRootText(*d) : "";
  }

  static void setLogical(char* p, bool v) { *p = static_cast<char>(v ? 0x81 : 0x80); }

  // Stores `v` in the field's own form; in a date or time field `v` is a date-time.
  void setDateTimeOrNumber(char* p, const Field& f, double v) const {
    // Examples: a date of 1.75 is floored to 1 and stored as 693595. A time of 1.5 days, 129600000
    // ms, is clamped to 86399999. A timestamp of 0.5 is stored as (693594.5 × 86400000) ms.
    switch (f.type) {
      case kAlpha: {
        const std::string text = numberText(v);
        std::memset(p, 0, f.size);
        std::memcpy(p, text.data(), std::min(text.size(), f.size));
        return;
      }
      case kLogical:
        setLogical(p, v != 0);
        return;
      case kTime:
        // A time of day: a duration of a day or more cannot be held and keeps its last moment.
        WriteInteger(p, f.size, std::clamp<long long>(toInteger(v * kMsPerDay), 0, 86399999));
        return;
      case kDate:
        writeInteger(p, f, toInteger(std::floor(v) + kEpochDay));
        return;
      case kTimestamp:
        WriteDouble(p, std::round((v + kEpochDay) * kMsPerDay));
        return;
      case kShort:
      case kLong:
      case kAutoIncrement:
        writeInteger(p, f, toInteger(v));
        return;
      default:
        WriteDouble(p, v);
        return;
    }
  }

  // Keeps the path index right after a row's FPath changed from `oldPath`.
  void repath(const std::string& oldPath, std::size_t r) {
    // If the old path's entry named this row, the entry moves to the lowest other row with that
    // path, if any. For the new path, this row takes the entry when it lies before the row already
    // entered.
    const std::string newPath = textOf(table_->Record(r), *pathField_);
    if (newPath == oldPath) return;
    auto it = byPath_.find(oldPath);
    if (it != byPath_.end() && it->second == r) {
      byPath_.erase(it);
      for (std::size_t o = 0; o < table_->RowCount(); ++o)
        if (o != r && textOf(table_->Record(o), *pathField_) == oldPath) {
          byPath_.emplace(oldPath, o);
          break;
        }
    }
    auto [at, added] = byPath_.emplace(newPath, r);
    if (!added) samePaths_ = true;
    if (!added && at->second > r) at->second = r;
  }

  void postIfEditing() {
    if (state_ != State::Browse) Post();
  }

  // Why the table must not be written, or nullopt. Lock files are looked for afresh each time,
  // as another program may open the table at any moment.
  std::optional<std::string> writeRefusal() const {
    live();
    const Header& h = table_->header();
    // A type-0 file or one with key fields counts as keyed.
    if (h.fileType == 0 || h.keyFields > 0)
      return "таблица ключевая (с первичным индексом), её строки держит в порядке индекс";
    std::error_code ec;
    // Written in place, a link's target would change outside the base folder.
    if (fs::is_symlink(file_, ec)) return "файл таблицы — символическая ссылка";
    const std::string stem = UpperAscii(file_.stem().string());
    // Names are compared upper-cased. A stem of SONGS refuses SONGS.PX, a secondary index such as
    // SONGS.X02 or SONGS.YG0, and the lock files named below. A folder that cannot be listed gives
    // no entries.
    for (const auto& entry : fs::directory_iterator(file_.parent_path(), ec)) {
      const std::string name = UpperAscii(entry.path().filename().string());
      if (name == stem + ".PX")
        return "рядом с таблицей лежит её первичный индекс " + entry.path().filename().string();
      if (name.size() == stem.size() + 4 && name.starts_with(stem + ".") &&
          (name[stem.size() + 1] == 'X' || name[stem.size() + 1] == 'Y'))
        return "у таблицы есть вторичный индекс " + entry.path().filename().string();
      if (name == "PARADOX.LCK" || name == "PDOXUSRS.LCK" || name == "PDOXUSRS.NET" ||
          name == stem + ".LCK")
        return "таблица открыта другой программой (файл блокировки " +
               entry.path().filename().string() + ")";
    }
    return std::nullopt;
  }

  void requireWritable() const {
    // Inside a transaction the check was made at BeginTransaction and is made again in commit.
    if (inTransaction_) return;
    if (auto reason = writeRefusal())
      throw std::runtime_error("Таблица песен " + fileText_ + " не записывается: " + *reason);
  }

  fs::path file_;
  std::string fileText_;
  FileOps& ops_;
  // Empty after a failed reload; live() then refuses every use.
  std::optional<TableFile> table_;
  std::optional<CodePageTexts> texts_;
  const Field* pathField_ = nullptr;
  std::array<const Field*, kSongFields.size()> fieldOf_{};  // each song field's, or nullptr
  std::unordered_map<std::string, std::size_t> byPath_;     // each path's first row
  bool samePaths_ = false;  // some rows have had one path; a deleted path may live on
  // The index of the row that reads return while browsing.
  std::optional<std::size_t> current_;
  State state_ = State::Browse;
  // One whole record, being appended or edited, between Append or Edit and Post.
  std::string scratch_;
  bool inTransaction_ = false;
  // Set by BeginDryTransaction. It makes CommitTransaction throw until RollbackTransaction clears
  // it.
  bool dry_ = false;
  // Held by a write: for a whole transaction, or for one write outside one.
  FileLock lock_;
};

}  // namespace

std::unique_ptr<SongTable> OpenParadoxSongTable(const fs::path& tablePath, FileOps& ops) {
  std::error_code ec;
  if (!fs::is_regular_file(tablePath, ec))
    throw std::runtime_error("Не найдена таблица песен " + tablePath.string());
  return std::make_unique<ParadoxSongTable>(tablePath, ops);
}

// Damaged and encrypted tables still count as Paradox tables; only NotATable says no.
bool LooksLikeParadoxTable(std::string_view head, std::uint64_t fileSize) {
  return ParseHeader(head, fileSize).problem != Problem::NotATable;
}

void CreateParadoxSongTable(const fs::path& tablePath) {
  // Texts as wide as the song record holds them; durations as times of day to the millisecond,
  // the date added as a timestamp.
  std::vector<FieldSpec> fields;
  // The columns follow kSongFieldsByColumnPlace. Texts become alpha fields as wide as their
  // capacity, and other kinds take the fixed types below.
  for (const SongField* field : kSongFieldsByColumnPlace) {
    FieldSpec f{std::string(field->column), kAlpha, static_cast<std::uint8_t>(field->capacity)};
    if (field->kind == FieldKind::Seconds) f = {f.name, kTime, 4};
    if (field->kind == FieldKind::DateTime) f = {f.name, kTimestamp, 8};
    if (field->kind == FieldKind::Integer) f = {f.name, kLong, 4};
    if (field->kind == FieldKind::Boolean) f = {f.name, kLogical, 1};
    fields.push_back(std::move(f));
  }
  std::error_code ec;
  // Any existing entry at the path refuses creation, even a link whose target is missing.
  if (fs::exists(fs::symlink_status(tablePath, ec)))
    throw std::runtime_error("Таблица песен уже есть: " + tablePath.string());
  // The table is made with code page 1251 and 4 KiB blocks.
  const std::string header = MakeHeader(fields, 1251, 4, "ancyrr");
  if (!RealFileOps().WriteFile(tablePath, header))
    throw std::runtime_error("Не удаётся создать таблицу песен " + tablePath.string());
}

}  // namespace kvx
