/*
 * Implements the song table on an SQLite file through SQLiteCpp. The constructor checks that
 * `BaseSong` exists, reads its column names in table order and maps each song field to a column
 * position. The cursor is just a rowid; the row's values are copied into `row_` when a read first
 * needs them (`rowStale_`). Append/Edit and the setters collect values in `pending_`, and Post
 * turns them into one INSERT or UPDATE; every cursor move posts first. Prepared statements are
 * cached by SQL text per connection, and a dry transaction swaps the connection for an in-memory
 * copy, dropping the cache.
 */
#include "base/sqlite_song_table.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/date_root_text.h"
#include "base/russian_collation.h"
#include "base/song_columns.h"
#include "base/song_fields.h"
#include "common/number_text.h"

namespace kvx {

// Built once on first call from `kSongColumns` in order: Text becomes TEXT, DateTime REAL, Integer
// and Boolean INTEGER. A Text column FName followed by a DateTime column FDateAdd would give
// "FName TEXT, FDateAdd REAL".
const std::string& SongTableSchema() {
  static const std::string schema = [] {
    std::string columns;
    for (const SongColumn& column : kSongColumns) {
      if (!columns.empty()) columns += ", ";
      columns += column.name;
      switch (column.kind) {
        case ColumnKind::Text:
          columns += " TEXT";
          break;
        case ColumnKind::DateTime:
          columns += " REAL";
          break;
        case ColumnKind::Integer:
        case ColumnKind::Boolean:
          columns += " INTEGER";
          break;
      }
    }
    // Two statements joined by ';': the table, then the index that Locate's exact FPath lookup can
    // use.
    return "CREATE TABLE BaseSong (" + columns +
           ");CREATE INDEX BaseSongFPath ON BaseSong (FPath);";
  }();
  return schema;
}

namespace {

namespace fs = std::filesystem;

// The SQL function that gives a FDateAdd value its root text, so that the root list and the
// selection of a root's songs share one formatting.
constexpr const char* kDateRootFunction = "KVX_DATE_ROOT";

// SQLite hands the collation pointers and byte lengths, not NUL-terminated strings, so both become
// string_views for CompareRussian; the user-data argument is unused.
int collate(void*, int n1, const void* p1, int n2, const void* p2) {
  return CompareRussian({static_cast<const char*>(p1), static_cast<std::size_t>(n1)},
                        {static_cast<const char*>(p2), static_cast<std::size_t>(n2)});
}

// A number becomes its date text, text that parses as a number is formatted the same way, other
// text passes through, and NULL gives "" (out stays empty). SQLITE_TRANSIENT makes SQLite copy
// `out` before this local goes away.
void dateRoot(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  std::string out;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      out = DateRootText(sqlite3_value_double(v));
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                            static_cast<std::size_t>(sqlite3_value_bytes(v)));
      if (auto number = ParseNumberText(text))
        out = DateRootText(*number);
      else
        out = text;
      break;
    }
    default:
      break;
  }
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// One value of the current row, copied out of the statement.
struct Value {
  // One of SQLite's type codes; it says which of the fields below holds the value.
  int type = SQLITE_NULL;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;

  // Each setter clears the whole value first, so no text or number from an earlier type stays
  // behind.
  void setText(std::string_view value) {
    *this = {};
    type = SQLITE_TEXT;
    text = value;
  }
  void setReal(double value) {
    *this = {};
    type = SQLITE_FLOAT;
    real = value;
  }
  void setInteger(std::int64_t value) {
    *this = {};
    type = SQLITE_INTEGER;
    integer = value;
  }
};

// Copies the column into `v`, reusing the buffer of its text.
void copyValue(const SQLite::Column& c, Value& v) {
  // The fields are reset one by one rather than replaced, so `clear()` keeps the text's capacity
  // for the next row.
  v.type = c.getType();
  v.integer = 0;
  v.real = 0;
  v.text.clear();
  switch (v.type) {
    case SQLITE_INTEGER:
      v.integer = c.getInt64();
      break;
    case SQLITE_FLOAT:
      v.real = c.getDouble();
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      v.text.assign(static_cast<const char*>(c.getBlob()), static_cast<std::size_t>(c.getBytes()));
      break;
    default:
      break;
  }
}

// Text that does not parse as a number, and NULL, read as 0.
double asDouble(const Value& v) {
  switch (v.type) {
    case SQLITE_INTEGER:
      return static_cast<double>(v.integer);
    case SQLITE_FLOAT:
      return v.real;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      return ParseNumberText(v.text).value_or(0);
    default:
      return 0;
  }
}

class SqliteSongTable final : public SongTable {
 public:
  // `fileText_` is declared before `file_`, so it is set before open() runs. In the body the
  // collation and date function are registered, the table name is matched without regard to case,
  // and each field's column is found (-1 when absent). Everything inside runs through guard, so
  // engine errors reach the user as the table's own messages.
  SqliteSongTable(const fs::path& file, int busyWaitMs)
      : fileText_(file.string()), file_(open(file, busyWaitMs)), busyWaitMs_(busyWaitMs) {
    guard([&] {
      registerOrdering(file_);
      SQLite::Statement table(file_,
                              "SELECT name FROM sqlite_master WHERE type='table' AND "
                              "name='BaseSong' COLLATE NOCASE");
      if (!table.executeStep())
        throw std::runtime_error("В файле " + fileText_ + " нет таблицы песен BaseSong");
      SQLite::Statement info(file_, "PRAGMA table_info(BaseSong)");
      while (info.executeStep()) columns_.push_back(info.getColumn(1).getString());
      for (const SongField& field : kSongFields)
        fieldColumns_[SongFieldIndex(field)] = findColumn(field.column);
      // A table without row ids cannot keep a current row.
      SQLite::Statement probe(file_, "SELECT rowid FROM BaseSong LIMIT 0");
    });
  }

  // For dates, `k <> ''` is 0 for the empty root, so it sorts first; the rest sort by each group's
  // earliest FDateAdd, which keeps the days in time order, then by text. Other roots are distinct
  // texts in Russian order, with NULL and empty merged into "".
  std::vector<std::string> SelectRoots(RootField field) override {
    requireColumn(RootFieldName(field));
    std::string key = rootKey(field);
    std::string sql = field == RootField::DateAdd
                          ? "SELECT k FROM (SELECT " + key +
                                " AS k, MIN(FDateAdd) AS d FROM BaseSong GROUP BY k)"
                                " ORDER BY k <> '', d, k"
                          : "SELECT DISTINCT " + key + " AS k FROM BaseSong ORDER BY k COLLATE " +
                                kRussianCollation;
    std::vector<std::string> roots;
    guard([&] {
      SQLite::Statement st(db(), sql);
      while (st.executeStep()) roots.push_back(st.getColumn(0).getString());
    });
    return roots;
  }

  void SelectSongs(RootField field, const std::string* root,
                   const std::function<void(const SongListRow&)>& each) override {
    // All three selected columns are checked first, so a missing one gives the "нет поля" message
    // instead of an SQL error.
    requireColumn("FName");
    requireColumn("FPath");
    requireColumn("FArtist");
    std::string sql = "SELECT FName, FPath, FArtist FROM BaseSong";
    if (root) {
      requireColumn(RootFieldName(field));
      // The filter applies the same rootKey expression as SelectRoots, so a root it returned
      // matches exactly its songs.
      sql += " WHERE " + rootKey(field) + " = ?";
    }
    // rowid breaks ties between equal names, so the order is stable from call to call.
    sql += std::string(" ORDER BY FName COLLATE ") + kRussianCollation + ", rowid";
    guard([&] {
      SQLite::Statement st(db(), sql);
      if (root) st.bind(1, *root);
      while (st.executeStep()) {
        // The views point into the statement's current row and stay valid only until the next
        // step, which is why they live only during `each`.
        SongListRow row{view(st, 0), view(st, 1), view(st, 2)};
        each(row);
      }
    });
  }

  bool First() override {
    postIfEditing();
    // Only the rowid is selected; the row's values are loaded when first read.
    return moveTo(cached("SELECT rowid FROM BaseSong ORDER BY rowid LIMIT 1"));
  }

  bool Locate(std::string_view path) override {
    requireColumn("FPath");
    postIfEditing();
    // Called once per song of a run: the statement and the bound text's buffer are kept.
    if (!locate_)
      locate_ = &cached(
          "SELECT rowid, * FROM BaseSong WHERE FPath = ? COLLATE BINARY ORDER BY rowid LIMIT 1");
    // locate_ is reused without going through cached(), so the reset after its last step is done
    // here.
    locate_->tryReset();
    locatePath_.assign(path);
    // bindNoCopy keeps a pointer to `locatePath_`, which must stay unchanged until the step in
    // moveTo; the member reuses its buffer from song to song.
    guard([&] { locate_->bindNoCopy(1, locatePath_); });
    return moveTo(*locate_);
  }

  bool Next() override {
    postIfEditing();
    // After Delete or a dry rollback there is no current row, so there is no next one either.
    if (!rowid_) return false;
    SQLite::Statement& st =
        cached("SELECT rowid FROM BaseSong WHERE rowid > ? ORDER BY rowid LIMIT 1");
    guard([&] { st.bind(1, static_cast<std::int64_t>(*rowid_)); });
    return moveTo(st);
  }

  SongTableInfo Info() override {
    SongTableInfo info;
    info.engine = "SQLite";
    // The level reported is the linked SQLite library's version.
    info.level = sqlite3_libversion();
    guard([&] {
      SQLite::Statement st(db(), "PRAGMA table_info(BaseSong)");
      while (st.executeStep())
        info.columns.push_back({st.getColumn(1).getString(), st.getColumn(2).getString()});
    });
    info.rows = RowCount();
    // Writability is judged from the file's access rights, not by trying a write.
    const std::string file = file_.getFilename();
    if (::access(file.c_str(), W_OK) != 0) {
      info.writable = false;
      info.readOnlyReason = "файл таблицы открыт только для чтения";
    }
    return info;
  }

  std::int64_t RowCount() override {
    std::int64_t n = 0;
    // Through db(), so during a dry run the rows counted are those of the in-memory copy.
    guard([&] { n = db().execAndGet("SELECT COUNT(*) FROM BaseSong").getInt64(); });
    return n;
  }

  std::string AsText(std::string_view column) override { return textOf(read(column)); }
  double AsDateTime(std::string_view column) override { return asDouble(read(column)); }
  std::int32_t AsInteger(std::string_view column) override { return integerOf(read(column)); }
  bool AsBoolean(std::string_view column) override { return booleanOf(read(column)); }

  std::string FieldText(const SongField& field) override { return textOf(read(field)); }
  double FieldDateTime(const SongField& field) override { return asDouble(read(field)); }
  std::int32_t FieldInteger(const SongField& field) override { return integerOf(read(field)); }
  bool FieldBoolean(const SongField& field) override { return booleanOf(read(field)); }

  // Integers give decimal text and reals the shortest text that reads back the same (0.5 gives
  // "0.5"); if to_chars fails the text is empty. NULL gives "" because its text is empty.
  static std::string textOf(const Value& v) {
    switch (v.type) {
      case SQLITE_INTEGER:
        return std::to_string(v.integer);
      case SQLITE_FLOAT: {
        char text[32];
        auto [end, ec] = std::to_chars(text, text + sizeof text, v.real);
        return std::string(text, ec == std::errc() ? end : text);
      }
      default:
        return v.text;
    }
  }

  // A non-integer value in range is truncated toward zero (3.9 gives 3, -3.9 gives -3); one out of
  // range, or NaN, which fails both comparisons, gives 0.
  static std::int32_t integerOf(const Value& v) {
    if (v.type == SQLITE_INTEGER) return static_cast<std::int32_t>(v.integer);
    double d = asDouble(v);
    if (!(d > -2147483649.0 && d < 2147483648.0)) return 0;
    return static_cast<std::int32_t>(d);
  }

  // "true", "t", "yes" or "y" in any case is true; other text goes through its number, so "2" is
  // true and "no" (no number, so 0) is false.
  static bool booleanOf(const Value& v) {
    if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
      for (std::string_view yes : {"true", "t", "yes", "y"})
        if (SameColumnName(v.text, yes)) return true;  // ASCII, ignoring case
    }
    return asDouble(v) != 0;
  }

  void Append() override {
    postIfEditing();
    // Values of the new row are only those set afterwards; reads of any other column give null_.
    state_ = State::Insert;
    pending_.clear();
  }

  void Edit() override {
    postIfEditing();
    // Edit needs a current row, because Post writes its changes back by rowid.
    if (!rowid_) throw std::runtime_error("Нет текущей строки в таблице песен " + fileText_);
    state_ = State::Edit;
    pending_.clear();
  }

  void SetText(std::string_view column, std::string_view value) override {
    // Setters only record the value; nothing reaches the file until Post or a cursor move posts
    // it.
    pending(column).setText(value);
  }
  void SetDateTime(std::string_view column, double value) override {
    pending(column).setReal(value);
  }
  void SetInteger(std::string_view column, std::int32_t value) override {
    pending(column).setInteger(value);
  }
  void SetBoolean(std::string_view column, bool value) override {
    // Booleans are stored as 1 and 0, the INTEGER the schema gives them.
    pending(column).setInteger(value ? 1 : 0);
  }

  void SetFieldText(const SongField& field, std::string_view value) override {
    pending(field).setText(value);
  }
  void SetFieldDateTime(const SongField& field, double value) override {
    pending(field).setReal(value);
  }
  void SetFieldInteger(const SongField& field, std::int32_t value) override {
    pending(field).setInteger(value);
  }
  void SetFieldBoolean(const SongField& field, bool value) override {
    pending(field).setInteger(value ? 1 : 0);
  }

  // The SQL lists columns in the order they were first set, and that text is the statement cache's
  // key, so different set orders prepare different statements.
  void Post() override {
    if (state_ == State::Browse) return;
    std::string sql;
    if (state_ == State::Insert) {
      if (pending_.empty()) {
        // An insert with nothing set still adds a row, with every column at its default.
        sql = "INSERT INTO BaseSong DEFAULT VALUES";
      } else {
        std::string names, marks;
        for (const auto& [column, value] : pending_) {
          names += (names.empty() ? "" : ", ") + std::string(column->name);
          marks += marks.empty() ? "?" : ", ?";
        }
        sql = "INSERT INTO BaseSong (" + names + ") VALUES (" + marks + ")";
      }
    } else {
      // An edit with no changes runs no SQL.
      if (pending_.empty()) {
        state_ = State::Browse;
        return;
      }
      for (const auto& [column, value] : pending_)
        sql += (sql.empty() ? "UPDATE BaseSong SET " : ", ") + std::string(column->name) + " = ?";
      sql += " WHERE rowid = ?";
    }
    SQLite::Statement& st = cached(sql);
    guard([&] {
      int i = 1;
      for (const auto& [column, value] : pending_) bindValue(st, i++, value);
      // The rowid goes last, after one parameter per pending value.
      if (state_ == State::Edit) st.bind(i, static_cast<std::int64_t>(*rowid_));
      st.exec();
      st.tryReset();
    });
    // The new row becomes the current one; `rowStale_` makes the next read load it, including the
    // defaults of columns not set.
    if (state_ == State::Insert) rowid_ = db().getLastInsertRowid();
    state_ = State::Browse;
    pending_.clear();
    rowStale_ = true;
  }

  StoredValue AsStored(std::string_view column) override {
    // Only columns of the song record can be put back, matching what SetStored accepts.
    if (!FindSongColumn(column))
      throw std::runtime_error("Поле " + std::string(column) + " таблицы песен не записывается");
    // Read through read(), so on a row being edited an already set value is returned rather than
    // the stored one.
    const Value& v = read(column);
    StoredValue out;
    switch (v.type) {
      case SQLITE_INTEGER:
        out.kind = StoredValue::Kind::Integer;
        out.integer = v.integer;
        break;
      case SQLITE_FLOAT:
        out.kind = StoredValue::Kind::Real;
        out.real = v.real;
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB:
        out.kind = StoredValue::Kind::Text;
        out.text = v.text;
        break;
      default:
        break;
    }
    return out;
  }

  void SetStored(std::string_view column, const StoredValue& value) override {
    Value v;
    switch (value.kind) {
      case StoredValue::Kind::Null:
        v.type = SQLITE_NULL;
        break;
      case StoredValue::Kind::Integer:
        v.type = SQLITE_INTEGER;
        v.integer = value.integer;
        break;
      case StoredValue::Kind::Real:
        v.type = SQLITE_FLOAT;
        v.real = value.real;
        break;
      case StoredValue::Kind::Text:
        v.type = SQLITE_TEXT;
        v.text = value.text;
        break;
    }
    // pending() requires insert or edit state and a song-record column the table has.
    pending(column) = std::move(v);
  }

  void Delete() override {
    // A pending insert or edit is posted first, so the row deleted is the current row after that
    // post.
    postIfEditing();
    if (!rowid_) throw std::runtime_error("Нет текущей строки в таблице песен " + fileText_);
    SQLite::Statement& st = cached("DELETE FROM BaseSong WHERE rowid = ?");
    guard([&] {
      st.bind(1, static_cast<std::int64_t>(*rowid_));
      st.exec();
      st.tryReset();
    });
    rowid_.reset();
    rowStale_ = true;
  }

  void RequireColumn(std::string_view column) override { requireColumn(column); }

  // Taken at once for writing (waiting for other writers), so that the rows read in it are
  // those it writes over.
  void BeginTransaction() override {
    requireNoTransaction();
    // IMMEDIATE takes the write lock at once, waiting up to the busy timeout, so rows read in the
    // transaction cannot change under it.
    guard([&] { db().exec("BEGIN IMMEDIATE"); });
  }

  void CommitTransaction() override {
    if (dry_) throw std::runtime_error("Пробный прогон не записывает таблицу песен " + fileText_);
    // With autocommit on there is no open transaction, and committing does nothing.
    if (sqlite3_get_autocommit(db().getHandle())) return;
    guard([&] { db().exec("COMMIT"); });
  }

  // The table is copied into memory and used there until the rollback: writing the file, even
  // inside a transaction rolled back, would hold it from other writers and make and remove its
  // journal beside it.
  void BeginDryTransaction() override {
    // Refused while a transaction or dry copy is already open.
    requireNoTransaction();
    auto copy = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE);
    guard([&] {
      // The copy is a separate connection, so it needs its own collation and date function.
      registerOrdering(*copy);
      // The copy is taken through SQLite's backup API; each step that finds the file locked is
      // retried every 5 ms until `busyWaitMs_` has passed.
      SQLite::Backup backup(*copy, file_);
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(busyWaitMs_);
      // A writer's commit holds the file for a moment; the copy waits as any reader does.
      while (backup.executeStep() != SQLITE_DONE) {
        if (std::chrono::steady_clock::now() >= deadline)
          throw SQLite::Exception("database is locked", SQLITE_BUSY);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    // The cached statements belong to the file's connection and are dropped; from here on db() is
    // the copy, where the current rowid names the same row.
    forgetStatements();
    dry_ = std::move(copy);
  }

  void RollbackTransaction() override {
    // A pending insert or edit is discarded, not posted.
    state_ = State::Browse;
    pending_.clear();
    rowStale_ = true;
    if (dry_) {
      forgetStatements();
      dry_.reset();
      // The copy's rows are gone, so no current row remains.
      rowid_.reset();
      return;
    }
    // Without an open transaction there is nothing to roll back.
    if (sqlite3_get_autocommit(db().getHandle())) return;
    guard([&] { db().exec("ROLLBACK"); });
  }

 private:
  enum class State { Browse, Insert, Edit };

  static SQLite::Database open(const fs::path& file, int busyWaitMs) {
    std::error_code ec;
    // Checked before opening because SQLite would otherwise report a missing file only as an open
    // failure; the open flags omit CREATE, so no file is made.
    if (!fs::is_regular_file(file, ec))
      throw std::runtime_error("Не найдена таблица песен " + file.string());
    try {
      // The busy wait becomes the connection's busy timeout.
      return SQLite::Database(file.string(), SQLite::OPEN_READWRITE, busyWaitMs);
    } catch (const SQLite::Exception& e) {
      throw std::runtime_error("Не удаётся открыть таблицу песен " + file.string() + ": " +
                               e.what());
    }
  }

  // The connection the table is used through: the file's, or its copy in memory in a dry run.
  SQLite::Database& db() { return dry_ ? *dry_ : file_; }

  void requireNoTransaction() {
    // An open dry copy counts as a transaction, as does a real one (autocommit off).
    if (dry_ || !sqlite3_get_autocommit(db().getHandle()))
      throw std::runtime_error("Транзакция таблицы песен " + fileText_ + " уже начата");
  }

  // Statements belong to one connection.
  void forgetStatements() {
    locate_ = nullptr;
    statements_.clear();
  }

  // Collations and functions are registered per connection, so each connection the table uses
  // needs this call.
  static void registerOrdering(SQLite::Database& db) {
    sqlite3* h = db.getHandle();
    int rc =
        sqlite3_create_collation_v2(h, kRussianCollation, SQLITE_UTF8, nullptr, collate, nullptr);
    if (rc == SQLITE_OK)
      rc = sqlite3_create_function_v2(h, kDateRootFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      nullptr, dateRoot, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw SQLite::Exception(h, rc);
  }

  // Runs `f`, turning the engine's errors into the user's message naming the table's file.
  template <typename F>
  void guard(F&& f) {
    try {
      f();
    } catch (const SQLite::Exception& e) {
      // The low byte reduces an extended result code to its primary one (a busy recovery code to
      // SQLITE_BUSY, say).
      int code = e.getErrorCode() & 0xFF;
      if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw std::runtime_error("Таблица песен " + fileText_ + " занята другой программой");
      if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
        throw std::runtime_error("Файл " + fileText_ + " не является таблицей песен");
      if (code == SQLITE_READONLY)
        throw std::runtime_error("Таблица песен " + fileText_ + " открыта только для чтения");
      throw std::runtime_error("Ошибка таблицы песен " + fileText_ + ": " + e.what());
    }
  }

  std::string rootKey(RootField field) const {
    if (field == RootField::DateAdd) return std::string(kDateRootFunction) + "(FDateAdd)";
    // Casting to TEXT makes numbers group as their text, and IFNULL folds NULL into the empty
    // root.
    return std::string("IFNULL(CAST(") + RootFieldName(field) + " AS TEXT), '')";
  }

  static std::string_view view(SQLite::Statement& st, int i) {
    SQLite::Column c = st.getColumn(i);
    const char* p = static_cast<const char*>(c.getBlob());
    // A NULL value has no blob pointer and gives an empty view.
    return p ? std::string_view(p, static_cast<std::size_t>(c.getBytes())) : std::string_view();
  }

  // The position of `name` in the table (0-based, as SELECT * gives it).
  // Names are remembered as asked for, as a song's row is read field by field by name.
  int columnIndex(std::string_view name) const {
    // The transparent hash and `equal_to<>` look a string_view up without building a string; names
    // are cached as the caller spelled them.
    auto known = indexes_.find(name);
    if (known != indexes_.end()) return known->second;
    const int index = findColumn(name);
    if (index < 0) throw noColumn(name);
    indexes_.emplace(std::string(name), index);
    return index;
  }
  void requireColumn(std::string_view name) const { columnIndex(name); }

  // The position of `name`, -1 when the table lacks it.
  int findColumn(std::string_view name) const {
    // Linear, in table order; SameColumnName compares ASCII without regard to case.
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (SameColumnName(columns_[i], name)) return static_cast<int>(i);
    return -1;
  }

  // The position of a field's column, found when the table was opened.
  int fieldIndex(const SongField& field) const {
    const int index = fieldColumns_[SongFieldIndex(field)];
    // Throws the same "нет поля" message as a lookup by name.
    if (index < 0) throw noColumn(field.column);
    return index;
  }

  std::runtime_error noColumn(std::string_view name) const {
    return std::runtime_error("В таблице песен " + fileText_ + " нет поля " + std::string(name));
  }

  SQLite::Statement& cached(const std::string& sql) {
    // Statements are held by unique_ptr, so their addresses, including `locate_`, survive
    // rehashing of the map.
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
      std::unique_ptr<SQLite::Statement> st;
      guard([&] { st = std::make_unique<SQLite::Statement>(db(), sql); });
      it = statements_.emplace(sql, std::move(st)).first;
    }
    // A step that failed earlier leaves its error in the statement; it does not concern this use.
    it->second->tryReset();
    // Every parameter goes back to NULL, so a caller binds all of them again.
    it->second->clearBindings();
    return *it->second;
  }

  // Steps `st`, which selects a rowid and maybe the whole row after it; on a row it becomes the
  // current row, else the current row stays. Values not selected are read when first asked for.
  bool moveTo(SQLite::Statement& st) {
    bool found = false;
    guard([&] {
      found = st.executeStep();
      if (found) {
        rowid_ = st.getColumn(0).getInt64();
        // A statement that selected only the rowid leaves the row to load(); one that selected
        // `rowid, *` gives the row at once.
        rowStale_ = st.getColumnCount() == 1;
        if (!rowStale_) copyRow(st, 1);
      }
      // Reset right away so the statement holds no read lock and is ready for reuse.
      st.tryReset();
    });
    return found;
  }

  // Overwrites row_ in place, so that its texts' buffers serve row after row.
  void copyRow(SQLite::Statement& st, int first) {
    const int count = st.getColumnCount();
    // With `first` 1 the leading rowid of `rowid, *` is skipped, so positions in `row_` match
    // those in `columns_`.
    row_.resize(static_cast<std::size_t>(count > first ? count - first : 0));
    for (int i = first; i < count; ++i)
      copyValue(st.getColumn(i), row_[static_cast<std::size_t>(i - first)]);
  }

  void load() {
    SQLite::Statement& st = cached("SELECT * FROM BaseSong WHERE rowid = ?");
    bool found = false;
    guard([&] {
      st.bind(1, static_cast<std::int64_t>(*rowid_));
      found = st.executeStep();
      if (found) copyRow(st, 0);
      st.tryReset();
    });
    // The rowid no longer names a row, for instance after its deletion through another connection.
    if (!found) throw std::runtime_error("Текущая строка таблицы песен " + fileText_ + " удалена");
    rowStale_ = false;
  }

  const Value& read(std::string_view column) {
    const int index = columnIndex(column);
    // In browse state no pending value can apply, so none is searched; a column outside the song
    // record gets nullptr and matches no pending entry.
    return readAt(index, state_ == State::Browse ? nullptr : FindSongColumn(column));
  }
  const Value& read(const SongField& field) {
    return readAt(fieldIndex(field), &SongColumnOf(field));
  }

  // The value at `index`, or the one set for `known` (the same column) on the row being edited.
  const Value& readAt(int index, const SongColumn* known) {
    if (state_ != State::Browse) {
      for (const auto& [c, value] : pending_)
        if (c == known) return value;
      // A new row has nothing stored yet, so an unset column reads as NULL.
      if (state_ == State::Insert) return null_;
    }
    if (!rowid_) throw std::runtime_error("Нет текущей строки в таблице песен " + fileText_);
    if (rowStale_) load();
    // at() checks the position against the loaded row's width.
    return row_.at(static_cast<std::size_t>(index));
  }

  // The value to be stored in the column on Post.
  Value& pending(std::string_view column) {
    requireEditing();
    const SongColumn* known = FindSongColumn(column);
    if (!known)
      throw std::runtime_error("Поле " + std::string(column) + " таблицы песен не записывается");
    // The column must be both one the system writes and one this table has.
    requireColumn(known->name);
    return pendingOf(known);
  }
  Value& pending(const SongField& field) {
    requireEditing();
    // Called only for its check: it throws when the table lacks the field's column.
    fieldIndex(field);
    return pendingOf(&SongColumnOf(field));
  }
  Value& pendingOf(const SongColumn* known) {
    for (auto& [c, v] : pending_)
      if (c == known) return v;
    // One entry per column: setting it again overwrites. The returned reference is used at once,
    // since a later emplace_back may move the vector.
    return pending_.emplace_back(known, Value()).second;
  }
  void requireEditing() const {
    if (state_ == State::Browse)
      throw std::runtime_error("Строка таблицы песен " + fileText_ + " не в режиме правки");
  }

  static void bindValue(SQLite::Statement& st, int i, const Value& v) {
    switch (v.type) {
      case SQLITE_INTEGER:
        st.bind(i, static_cast<std::int64_t>(v.integer));
        break;
      case SQLITE_FLOAT:
        st.bind(i, v.real);
        break;
      case SQLITE_TEXT:
        st.bind(i, v.text);
        break;
      default:
        // NULL, and any type the setters never produce, binds as NULL.
        st.bind(i);
        break;
    }
  }

  void postIfEditing() {
    // Every cursor move and Delete posts a pending change first, so no edit is dropped by moving
    // away.
    if (state_ != State::Browse) Post();
  }

  std::string fileText_;
  SQLite::Database file_;
  int busyWaitMs_;
  std::unique_ptr<SQLite::Database> dry_;  // the table's copy a dry run works in
  std::vector<std::string> columns_;
  // Zero-filled here, then filled for every field by the constructor.
  std::array<int, kSongFields.size()> fieldColumns_{};  // each field's column, -1 when missing
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };
  mutable std::unordered_map<std::string, int, NameHash, std::equal_to<>> indexes_;
  std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
  SQLite::Statement* locate_ = nullptr;  // one of statements_
  std::string locatePath_;
  // Empty when there is no current row.
  std::optional<std::int64_t> rowid_;
  std::vector<Value> row_;
  // True when `row_` does not hold the current row's values.
  bool rowStale_ = false;
  State state_ = State::Browse;
  // Set values in the order of their first set, which is also the order of the columns in Post's
  // SQL.
  std::vector<std::pair<const SongColumn*, Value>> pending_;
  // Returned by reference for unset columns of a row being inserted.
  Value null_;
};

}  // namespace

// The engine's own factory; the busy wait is used both for the connection's busy timeout and for
// the dry copy's deadline.
std::unique_ptr<SongTable> OpenSqliteSongTable(const fs::path& tablePath, int busyWaitMs) {
  return std::make_unique<SqliteSongTable>(tablePath, busyWaitMs);
}

}  // namespace kvx
