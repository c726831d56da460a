// Registry functions over one SQLite database per hive.
//
// Tables: keys(id, parent, name, fold, mtime) with the root key as id 1, and
// vals(id, key, name, fold, type, data). "fold" is the case-folded name that makes
// names unique within their parent. Writes run in BEGIN IMMEDIATE transactions;
// the database uses WAL and a busy timeout so that processes can share it.
#include <win/RegistryApi.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <rtl/Exception.h>
#include <win/Install.h>

#include "Internal.h"

using namespace win_detail;

namespace {

// Row ids start at 1 and the root takes 1, so 0 is never a key id; FindChild and FindPath return 0
// for "not found", and the root's parent is 0.
constexpr int64_t kRootId = 1;
// These rights count as writing. Asking for any of them on an existing key of a read-only hive
// makes RegCreateKeyEx and RegOpenKeyEx refuse with ERROR_ACCESS_DENIED.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE | KEY_CREATE_LINK;

// Thrown by the database helpers below and caught by Guarded and InitSchema. It carries the
// registry status already mapped by CodeOf.
struct DbError {
  LSTATUS code;
};

LSTATUS CodeOf(int rc) {
  // Extended result codes keep their primary code in the low byte, so masking makes every busy
  // variant map like SQLITE_BUSY. Lock conflicts become ERROR_BUSY, which Guarded and InitSchema
  // retry; permission failures become ERROR_ACCESS_DENIED; anything else is
  // ERROR_REGISTRY_IO_FAILED.
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    default: return ERROR_REGISTRY_IO_FAILED;
  }
}

// Owns one prepared statement for its scope and finalizes it on destruction, also when a step
// throws. Parameters are 1-based and columns 0-based, as in SQLite.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) {
    int rc = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr);
    if (rc != SQLITE_OK) throw DbError{CodeOf(rc)};
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& Bind(int i, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as the result of Fold8 can
    // be bound in a chained call and still outlive it.
    sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& BindBlob(int i, const void* data, size_t size) {
    // A null pointer would bind SQL NULL, which the NOT NULL data column rejects. Passing "" binds
    // a zero-length blob, so an empty value is stored as empty.
    sqlite3_bind_blob64(s_, i, size ? data : "", size, SQLITE_TRANSIENT);
    return *this;
  }
  // True for a row, false when done; errors throw.
  bool Step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbError{CodeOf(rc)};
  }
  // Steps until done and discards any rows; used for writes.
  void Run() {
    while (Step()) {
    }
  }
  int64_t Int(int c) { return sqlite3_column_int64(s_, c); }
  // SQL NULL comes back as an empty string. The length comes from sqlite3_column_bytes, so
  // embedded zero bytes are kept.
  std::string Text(int c) {
    const unsigned char* t = sqlite3_column_text(s_, c);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s_, c)))
             : std::string();
  }
  // A zero-length blob also yields a null pointer, so both it and NULL become an empty string.
  std::string Blob(int c) {
    const void* b = sqlite3_column_blob(s_, c);
    return b ? std::string(static_cast<const char*>(b), static_cast<size_t>(sqlite3_column_bytes(s_, c)))
             : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// sqlite3_exec runs every statement in the string, which lets InitSchema create both tables and
// the root row in one call.
void Exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw DbError{CodeOf(rc)};
}

// --- hives ---

struct Hive {
  // The hive file path, which is also its key in the Hives map; empty when no folder could be
  // found.
  std::string path;
  // Null when the hive could not be opened. Every registry function checks this first and answers
  // with a status instead of touching the database.
  sqlite3* db = nullptr;
  // Decided once in GetHive; writes and key creations check it before starting a transaction.
  bool writable = false;
  // The connection is opened without SQLite's own mutex, so this lock, taken by Guarded, keeps one
  // thread at a time on it.
  std::recursive_mutex mu;
  ~Hive() {
    if (db) sqlite3_close(db);
  }
};

// Scopes a write transaction. BEGIN IMMEDIATE takes the write lock up front, so contention shows
// here, under the busy timeout, rather than partway through the writes. Leaving the scope without
// Commit, by an early return or an exception, rolls back everything since the BEGIN.
class Transaction {
 public:
  explicit Transaction(Hive& h) : h_(h) { Exec(h_.db, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) sqlite3_exec(h_.db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // done_ is set only after COMMIT succeeds, so a failed commit is still rolled back by the
  // destructor.
  void Commit() {
    Exec(h_.db, "COMMIT");
    done_ = true;
  }

 private:
  Hive& h_;
  bool done_ = false;
};

std::string HomeConfigDir() {
  // Only absolute paths count. A relative or empty XDG_CONFIG_HOME falls back to HOME, and with
  // neither the result is empty and the user hive gets no file.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
  if (const char* h = std::getenv("HOME"); h && *h == '/') return std::string(h) + "/.config";
  return {};
}

std::string HiveFolder(bool machine) {
  // A non-empty override variable puts both hives in one folder; GetHive keeps them apart by file
  // name.
  if (const char* d = std::getenv("CORVALEN_REGISTRY_DIR"); d && *d) return d;
  if (machine) return InstallDataDir().Utf8();
  std::string base = HomeConfigDir();
  return base.empty() ? std::string() : base + "/corvalen";
}

void InitSchema(Hive& h) {
  // The connection waits up to ten seconds on another process's lock before SQLite reports busy.
  sqlite3_busy_timeout(h.db, 10000);
  // Switching a new database to WAL takes an exclusive lock that another process
  // creating the same hive may hold for a moment; the busy handler does not cover
  // every such case, so a few retries do.
  for (int attempt = 0;; ++attempt) {
    try {
      Exec(h.db, "PRAGMA journal_mode=WAL");
      // As the system's registry, a hive reaches the disk lazily: a write is seen
      // by every process at once and is on disk by the next checkpoint (a machine
      // crash may lose the last writes, never the hive). A write no longer waits
      // for the disk, which a run of hundreds of writes would feel.
      Exec(h.db, "PRAGMA synchronous=NORMAL");
      Transaction tx(h);
      // The UNIQUE constraints on (parent, fold) and (key, fold) make names case-insensitively
      // unique within their key. INSERT OR IGNORE creates the root row once and leaves it alone on
      // later opens.
      Exec(h.db,
           "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
           " fold TEXT NOT NULL, mtime INTEGER NOT NULL DEFAULT 0, UNIQUE(parent, fold));"
           "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL,"
           " fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));"
           "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, 0, '', '');");
      tx.Commit();
      return;
    } catch (const DbError& e) {
      // Only busy is retried: up to 101 tries, 20 ms apart, about two seconds of sleeping in all.
      // Any other failure goes to GetHive, which then leaves the hive closed.
      if (e.code != static_cast<LSTATUS>(ERROR_BUSY) || attempt >= 100) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

// Guards the hive map and, through GetHive, the opening of each hive, so two threads never open
// the same path twice.
std::mutex g_hivesMu;
std::map<std::string, std::shared_ptr<Hive>>& Hives() {
  // Allocated once and never freed, so the map stays usable from code that runs during static
  // destruction.
  static auto* m = new std::map<std::string, std::shared_ptr<Hive>>;
  return *m;
}

// The hive database for the current settings (opened once per path). A hive that
// cannot be created or written is opened read-only, or stays empty.
std::shared_ptr<Hive> GetHive(bool machine) {
  std::string folder = HiveFolder(machine);
  // Each hive has its own file name in the folder. An empty folder gives the empty path, under
  // which one shared hive with no database is cached.
  std::string path = folder.empty() ? std::string() : folder + (machine ? "/hklm.db" : "/hkcu.db");
  std::lock_guard<std::mutex> lock(g_hivesMu);
  auto& slot = Hives()[path];
  // Once cached, a hive stays as it was first opened for the life of the process, even when that
  // open failed.
  if (slot) return slot;
  auto h = std::make_shared<Hive>();
  h->path = path;
  if (!path.empty()) {
    MakeDirs(folder, machine ? 0755 : 0700);
    bool exists = access(path.c_str(), F_OK) == 0;
    // The folder must be writable too, because SQLite in WAL mode keeps its -wal and -shm files
    // beside the database. A missing file counts as writable when its folder is, and it is then
    // created.
    h->writable = access(folder.c_str(), W_OK) == 0 && (!exists || access(path.c_str(), W_OK) == 0);
    int flags = h->writable ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READONLY;
    // A read-only hive whose file does not exist is never opened, so db stays null and every read
    // finds nothing.
    if (h->writable || exists) {
      if (sqlite3_open_v2(path.c_str(), &h->db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a connection even when it fails, and that connection must
        // still be closed.
        sqlite3_close(h->db);
        h->db = nullptr;
        h->writable = false;
      } else if (h->writable) {
        try {
          // Only writable hives get their schema made; a read-only hive uses whatever tables its
          // file already has.
          InitSchema(*h);
        } catch (const DbError&) {
          sqlite3_close(h->db);
          h->db = nullptr;
          h->writable = false;
        }
      } else {
        // A read-only connection still waits, through the busy timeout, for writers in other
        // processes.
        sqlite3_busy_timeout(h->db, 10000);
      }
    }
  }
  slot = h;
  return h;
}

// --- key handles ---

struct KeyHandle {
  // The handle holds its hive. Its key row may be deleted while the handle lives, and KeyOf then
  // answers ERROR_KEY_DELETED.
  std::shared_ptr<Hive> hive;
  int64_t id = 0;
  // The rights asked for at open; value writes, value reads, enumeration and subkey creation check
  // them.
  REGSAM access = 0;
};

std::mutex g_keysMu;
std::unordered_map<uintptr_t, KeyHandle>& Keys() {
  static auto* m = new std::unordered_map<uintptr_t, KeyHandle>;
  return *m;
}
// Handle numbers count up from here in steps of 4 and are not reused, so a stale handle finds no
// entry and gets ERROR_INVALID_HANDLE instead of reaching another key.
uintptr_t g_nextKey = 0x2000;

// Registers k and returns its number as an HKEY. The entry lives until RegCloseKey erases it.
HKEY AddKey(const KeyHandle& k) {
  std::lock_guard<std::mutex> lock(g_keysMu);
  uintptr_t id = g_nextKey;
  g_nextKey += 4;
  Keys()[id] = k;
  return reinterpret_cast<HKEY>(id);
}

using Path = std::vector<std::u16string>;

// A key to start from: a hive, a key id in it (0 when it does not exist yet) and,
// for HKEY_CLASSES_ROOT, the path below the hive's root it stands for.
struct Base {
  std::shared_ptr<Hive> hive;
  int64_t id = 0;
  // Predefined keys act with full rights; handles bring the rights they were opened with.
  REGSAM access = KEY_ALL_ACCESS;
  Path prefix;
  // True for the three predefined keys. They skip the rights checks made on a handle and cannot
  // themselves be deleted.
  bool predefined = false;
};

bool ResolveBase(HKEY key, Base& b) {
  // HKEY_CURRENT_USER uses the user hive. HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT both use the
  // machine hive, the latter at SOFTWARE\Classes below its root.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) {
    b.hive = GetHive(key != HKEY_CURRENT_USER);
    b.id = kRootId;
    b.predefined = true;
    if (key == HKEY_CLASSES_ROOT) b.prefix = {u"SOFTWARE", u"Classes"};
    return true;
  }
  // The entry is copied under the key lock, so a RegCloseKey on another thread cannot remove it
  // mid-read. A closed or unknown handle gives false.
  std::lock_guard<std::mutex> lock(g_keysMu);
  auto it = Keys().find(reinterpret_cast<uintptr_t>(key));
  if (it == Keys().end()) return false;
  b.hive = it->second.hive;
  b.id = it->second.id;
  b.access = it->second.access;
  return true;
}

// Splits "a\b\c". A trailing "\" is allowed; a leading one or an empty part is not.
bool SplitPath(const char16_t* text, Path& out) {
  out.clear();
  // Null or empty means the key itself, as an empty path.
  if (!text || !*text) return true;
  std::u16string s(text);
  // Only one trailing separator is dropped: "a\b\" gives {"a", "b"}. Two trailing separators leave
  // an empty last part and fail, and a lone "\" fails as well.
  if (s.back() == u'\\') s.pop_back();
  size_t pos = 0;
  for (;;) {
    size_t next = s.find(u'\\', pos);
    std::u16string part = s.substr(pos, next == std::u16string::npos ? std::u16string::npos : next - pos);
    // Parts longer than 255 UTF-16 units are refused.
    if (part.empty() || part.size() > 255) return false;
    out.push_back(part);
    if (next == std::u16string::npos) break;
    pos = next + 1;
  }
  return true;
}

std::string U8(const std::u16string& s) { return rtl_detail::Utf16ToUtf8(s); }
// The folded form is what the fold columns hold and what every lookup matches, so "Software" and
// "SOFTWARE" find the same row.
std::string Fold8(const std::u16string& s) { return U8(FoldCase(s)); }

int64_t NowStamp() {
  using namespace std::chrono;
  // Milliseconds since the Unix epoch, the unit of the mtime column.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

FILETIME ToFileTime(int64_t unixMs) {
  // FILETIME counts 100-nanosecond ticks, so milliseconds are scaled by 10000 before the epoch
  // offset is added. The 64-bit result is then split into its low and high halves.
  uint64_t t = static_cast<uint64_t>(unixMs) * 10000u + 116444736000000000ull;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

// Also false for a hive with no database. KeyOf turns false into ERROR_KEY_DELETED for a handle
// whose key was removed after it was opened.
bool KeyAlive(Hive& h, int64_t id) {
  if (!h.db) return false;
  Stmt s(h.db, "SELECT 1 FROM keys WHERE id = ?1");
  s.Bind(1, id);
  return s.Step();
}

int64_t FindChild(Hive& h, int64_t parent, const std::u16string& name) {
  // Matches on fold, so lookups ignore case; returns 0 when absent.
  Stmt s(h.db, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  s.Bind(1, parent).Bind(2, Fold8(name));
  return s.Step() ? s.Int(0) : 0;
}

// Follows the path part by part and returns 0 as soon as one part is missing. An empty path
// returns from itself, unchecked.
int64_t FindPath(Hive& h, int64_t from, const Path& path) {
  int64_t id = from;
  for (auto& part : path) {
    id = FindChild(h, id, part);
    if (!id) return 0;
  }
  return id;
}

// Stamps a key as written now. Inserts, value writes and deletions each touch the key whose
// contents they changed.
void Touch(Hive& h, int64_t id) {
  Stmt s(h.db, "UPDATE keys SET mtime = ?1 WHERE id = ?2");
  s.Bind(1, NowStamp()).Bind(2, id).Run();
}

// Walks and creates; returns the id and whether the last key was made.
int64_t CreatePath(Hive& h, int64_t from, const Path& path, bool& created) {
  // Must run inside the caller's transaction, so a half-made path is rolled back with it. Example:
  // with "a" present, {"a", "b"} finds a, inserts b under it, touches a and reports created true;
  // with both present, created ends false.
  int64_t id = from;
  created = false;
  for (auto& part : path) {
    int64_t child = FindChild(h, id, part);
    if (!child) {
      Stmt ins(h.db, "INSERT INTO keys(parent, name, fold, mtime) VALUES(?1, ?2, ?3, ?4)");
      ins.Bind(1, id).Bind(2, U8(part)).Bind(3, Fold8(part)).Bind(4, NowStamp()).Run();
      child = sqlite3_last_insert_rowid(h.db);
      Touch(h, id);
      created = true;
    } else {
      created = false;
    }
    id = child;
  }
  return id;
}

// The recursive query gathers id and all its descendants. Values go first, then every descendant
// key, and last id itself unless keepKey; with keepKey, id stays, emptied, and is touched.
void DeleteSubtree(Hive& h, int64_t id, bool keepKey) {
  const char* tree = "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) ";
  {
    Stmt s(h.db, (std::string(tree) + "DELETE FROM vals WHERE key IN t").c_str());
    s.Bind(1, id).Run();
  }
  {
    Stmt s(h.db, (std::string(tree) + "DELETE FROM keys WHERE id IN t AND id <> ?1").c_str());
    s.Bind(1, id).Run();
  }
  if (!keepKey) {
    Stmt s(h.db, "DELETE FROM keys WHERE id = ?1");
    s.Bind(1, id).Run();
  } else {
    Touch(h, id);
  }
}

// A null name means the key's unnamed default value, stored under the empty name.
std::u16string ValueName(const char16_t* name) { return name ? std::u16string(name) : std::u16string(); }

// Runs f with the hive locked, turning database failures into result codes. A
// busy answer that got past the busy handler (another process opening or
// recovering the database) is tried again; f's writes were rolled back by then.
template <typename F>
LSTATUS Guarded(Hive& h, F f) {
  // The lock is held across retries, so other threads of this process wait while this one retries.
  // Each failed attempt's transaction has already been rolled back by its destructor before the
  // sleep.
  std::lock_guard<std::recursive_mutex> lock(h.mu);
  for (int attempt = 0;; ++attempt) {
    try {
      return f();
    } catch (const DbError& e) {
      // Up to 51 attempts, 20 ms apart. Other failures, or busy after the last attempt, come back
      // as their mapped status.
      if (e.code != static_cast<LSTATUS>(ERROR_BUSY) || attempt >= 50) return e.code;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The key a handle stands for, or why it cannot be used.
LSTATUS KeyOf(Base& b, int64_t& id, bool create) {
  // A hive without a database has nothing to find, and nothing can be created in it.
  if (!b.hive->db) return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  // Only HKEY_CLASSES_ROOT has a prefix. Its key below the machine root is looked up on each call;
  // with create, a missing one is made within the caller's transaction.
  if (!b.prefix.empty()) {
    if (create) {
      bool made;
      id = CreatePath(*b.hive, b.id, b.prefix, made);
    } else {
      id = FindPath(*b.hive, b.id, b.prefix);
      if (!id) return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_SUCCESS;
  }
  // A handle's key may have been deleted since it was opened, which shows here as a missing row.
  if (!KeyAlive(*b.hive, b.id)) return ERROR_KEY_DELETED;
  id = b.id;
  return ERROR_SUCCESS;
}

// With out null this only reports the size. Example: 6 bytes of data and *size 4 give *size 6 and
// ERROR_MORE_DATA with nothing copied; *size 8 copies the 6 bytes and sets *size to 6.
template <typename C>
LSTATUS CopyData(const std::string& data, BYTE* out, DWORD* size) {
  DWORD need = static_cast<DWORD>(data.size());
  if (out) {
    if (!size) return ERROR_INVALID_PARAMETER;
    if (*size < need) {
      *size = need;
      return ERROR_MORE_DATA;
    }
    std::memcpy(out, data.data(), data.size());
  }
  if (size) *size = need;
  return ERROR_SUCCESS;
}

size_t Utf16Length(const std::string& utf8) { return rtl_detail::Utf8ToUtf16(utf8).size(); }

// Sizes count UTF-16 units. The buffer must hold the name plus a terminating zero, but on success
// *size is the length without it: "Run" needs *size of at least 4 and returns 3.
LSTATUS CopyName(const std::string& utf8, char16_t* out, DWORD* size) {
  std::u16string name = rtl_detail::Utf8ToUtf16(utf8);
  if (!size) return ERROR_INVALID_PARAMETER;
  if (!out || *size < name.size() + 1) {
    return ERROR_MORE_DATA;
  }
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

// Existing keys are looked up outside a transaction; only a missing key starts one. Inside it the
// start key is checked again, and CreatePath finds anything another writer made meanwhile, which
// is then reported as REG_OPENED_EXISTING_KEY.
LSTATUS RegCreateKeyEx(HKEY key, const char16_t* subKey, DWORD, char16_t*, DWORD, REGSAM access, SECURITY_ATTRIBUTES*,
                       HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Base b;
  if (!ResolveBase(key, b)) return ERROR_INVALID_HANDLE;
  Path path;
  if (!SplitPath(subKey, path)) return ERROR_BAD_PATHNAME;
  if (!b.hive->db) return ERROR_ACCESS_DENIED;
  return Guarded(*b.hive, [&]() -> LSTATUS {
    int64_t id = 0;
    bool created = false;
    // For HKEY_CLASSES_ROOT the request is made relative to the hive root, with SOFTWARE\Classes
    // put in front.
    Path full = b.prefix;
    full.insert(full.end(), path.begin(), path.end());
    int64_t start = b.id;
    if (b.prefix.empty() && !KeyAlive(*b.hive, start)) return ERROR_KEY_DELETED;
    id = FindPath(*b.hive, start, full);
    if (id) {
      if ((access & kWriteRights) && !b.hive->writable) return ERROR_ACCESS_DENIED;
    } else {
      if (!b.hive->writable) return ERROR_ACCESS_DENIED;
      // Creating under a handle needs KEY_CREATE_SUB_KEY among its rights; predefined keys are
      // exempt.
      if (!b.predefined && !(b.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      Transaction tx(*b.hive);
      if (b.prefix.empty() && !KeyAlive(*b.hive, start)) return ERROR_KEY_DELETED;
      id = CreatePath(*b.hive, start, full, created);
      tx.Commit();
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = AddKey({b.hive, id, access});
    return ERROR_SUCCESS;
  });
}

// Never creates anything, so no transaction is needed. The rights of key itself are not checked,
// only whether the asked rights include a write on a read-only hive.
LSTATUS RegOpenKeyEx(HKEY key, const char16_t* subKey, DWORD, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Base b;
  if (!ResolveBase(key, b)) return ERROR_INVALID_HANDLE;
  Path path;
  if (!SplitPath(subKey, path)) return ERROR_BAD_PATHNAME;
  if (!b.hive->db) return ERROR_FILE_NOT_FOUND;
  return Guarded(*b.hive, [&]() -> LSTATUS {
    int64_t id = 0;
    if (LSTATUS r = KeyOf(b, id, false); r != ERROR_SUCCESS) return r;
    id = FindPath(*b.hive, id, path);
    if (!id) return ERROR_FILE_NOT_FOUND;
    if ((access & kWriteRights) && !b.hive->writable) return ERROR_ACCESS_DENIED;
    *result = AddKey({b.hive, id, access});
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCloseKey(HKEY key) {
  // The predefined keys are never in the handle table, so closing them always succeeds and they
  // stay usable.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(g_keysMu);
  // A second close of the same handle finds nothing and returns ERROR_INVALID_HANDLE.
  return Keys().erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegSetValueEx(HKEY key, const char16_t* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  Base b;
  if (!ResolveBase(key, b)) return ERROR_INVALID_HANDLE;
  if (!data && size) return ERROR_INVALID_PARAMETER;
  // Checked before any database work: the hive must be writable and the handle opened with
  // KEY_SET_VALUE. Predefined keys always have it.
  if (!b.hive->writable || !(b.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  std::u16string n = ValueName(name);
  return Guarded(*b.hive, [&]() -> LSTATUS {
    Transaction tx(*b.hive);
    int64_t id = 0;
    // With create set, HKEY_CLASSES_ROOT's SOFTWARE\Classes is made in this same transaction when
    // missing.
    if (LSTATUS r = KeyOf(b, id, true); r != ERROR_SUCCESS) return r;
    // The upsert replaces only type and data, so a write whose name differs from the stored one
    // only in case keeps the stored spelling.
    Stmt s(b.hive->db,
           "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
           " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    s.Bind(1, id).Bind(2, U8(n)).Bind(3, Fold8(n)).Bind(4, static_cast<int64_t>(type)).BindBlob(5, data, size);
    s.Run();
    Touch(*b.hive, id);
    tx.Commit();
    return ERROR_SUCCESS;
  });
}

LSTATUS RegQueryValueEx(HKEY key, const char16_t* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  Base b;
  if (!ResolveBase(key, b)) return ERROR_INVALID_HANDLE;
  // Predefined keys can always be read; handles need KEY_QUERY_VALUE.
  if (!b.predefined && !(b.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::u16string n = ValueName(name);
  return Guarded(*b.hive, [&]() -> LSTATUS {
    int64_t id = 0;
    if (LSTATUS r = KeyOf(b, id, false); r != ERROR_SUCCESS) return r;
    Stmt s(b.hive->db, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    s.Bind(1, id).Bind(2, Fold8(n));
    if (!s.Step()) return ERROR_FILE_NOT_FOUND;
    if (type) *type = static_cast<DWORD>(s.Int(0));
    // Calling with data null asks for the type and size only.
    return CopyData<char>(s.Blob(1), data, size);
  });
}

LSTATUS RegDeleteValue(HKEY key, const char16_t* name) {
  Base b;
  if (!ResolveBase(key, b)) return ERROR_INVALID_HANDLE;
  // Without a database the answer is ERROR_FILE_NOT_FOUND, since no value can exist there.
  if (!b.hive->writable || !(b.access & KEY_SET_VALUE)) return b.hive->db ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  std::u16string n = ValueName(name);
  return Guarded(*b.hive, [&]() -> LSTATUS {
    Transaction tx(*b.hive);
    int64_t id = 0;
    if (LSTATUS r = KeyOf(b, id, false); r != ERROR_SUCCESS) return r;
    Stmt s(b.hive->db, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    s.Bind(1, id).Bind(2, Fold8(n)).Run();
    // No row deleted means no such value. Returning before Commit rolls back the transaction, so
    // mtime is left alone.
    if (sqlite3_changes(b.hive->db) == 0) return ERROR_FILE_NOT_FOUND;
    Touch(*b.hive, id);
    tx.Commit();
    return ERROR_SUCCESS;
  });
}

namespace {

// With tree false, only a key without subkeys may go. With tree true the whole subtree goes, and
// an empty subKey clears the key's values and subkeys but keeps the key.
LSTATUS DeleteKeyImpl(HKEY key, const char16_t* subKey, bool tree) {
  Base b;
  if (!ResolveBase(key, b)) return ERROR_INVALID_HANDLE;
  Path path;
  if (!SplitPath(subKey, path)) return ERROR_BAD_PATHNAME;
  if (!b.hive->db) return ERROR_FILE_NOT_FOUND;
  return Guarded(*b.hive, [&]() -> LSTATUS {
    int64_t base = 0;
    if (LSTATUS r = KeyOf(b, base, false); r != ERROR_SUCCESS) return r;
    int64_t id = FindPath(*b.hive, base, path);
    if (!id) return ERROR_FILE_NOT_FOUND;
    // Checked after the lookup, so a missing key reports ERROR_FILE_NOT_FOUND even on a read-only
    // hive.
    if (!b.hive->writable) return ERROR_ACCESS_DENIED;
    bool keepKey = tree && path.empty();
    // The hive root and a predefined key itself can only be emptied, never removed. For
    // HKEY_CLASSES_ROOT this also protects SOFTWARE\Classes.
    if (!keepKey && (id == kRootId || (path.empty() && (b.predefined)))) return ERROR_ACCESS_DENIED;
    Transaction tx(*b.hive);
    if (!tree) {
      Stmt s(b.hive->db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
      s.Bind(1, id);
      // A key with subkeys is refused with ERROR_ACCESS_DENIED; the transaction rolls back on
      // return.
      if (s.Step()) return ERROR_ACCESS_DENIED;
    }
    Stmt p(b.hive->db, "SELECT parent FROM keys WHERE id = ?1");
    p.Bind(1, id);
    // The parent is read before its row goes, so its mtime can be updated afterwards; the root's
    // parent 0 is skipped.
    int64_t parent = p.Step() ? p.Int(0) : 0;
    DeleteSubtree(*b.hive, id, keepKey);
    if (!keepKey && parent) Touch(*b.hive, parent);
    tx.Commit();
    return ERROR_SUCCESS;
  });
}

}  // namespace

LSTATUS RegDeleteKey(HKEY key, const char16_t* subKey) { return DeleteKeyImpl(key, subKey, false); }

LSTATUS RegDeleteTree(HKEY key, const char16_t* subKey) { return DeleteKeyImpl(key, subKey, true); }

// Each call reruns the query and skips index rows. Names come in case-insensitive order, ties
// broken by id, so adding or removing subkeys between calls shifts the later indices.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, char16_t* name, DWORD* nameSize, DWORD*, char16_t* keyClass,
                     DWORD* classSize, FILETIME* lastWriteTime) {
  Base b;
  if (!ResolveBase(key, b)) return ERROR_INVALID_HANDLE;
  if (!b.predefined && !(b.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  if (!b.hive->db) return ERROR_NO_MORE_ITEMS;
  return Guarded(*b.hive, [&]() -> LSTATUS {
    int64_t id = 0;
    // A missing SOFTWARE\Classes makes HKEY_CLASSES_ROOT enumerate as empty instead of failing.
    if (LSTATUS r = KeyOf(b, id, false); r != ERROR_SUCCESS) return r == ERROR_FILE_NOT_FOUND ? ERROR_NO_MORE_ITEMS : r;
    Stmt s(b.hive->db, "SELECT name, mtime FROM keys WHERE parent = ?1 ORDER BY fold, id LIMIT 1 OFFSET ?2");
    s.Bind(1, id).Bind(2, static_cast<int64_t>(index));
    if (!s.Step()) return ERROR_NO_MORE_ITEMS;
    if (LSTATUS r = CopyName(s.Text(0), name, nameSize); r != ERROR_SUCCESS) return r;
    // Keys have no class, so any class buffer given comes back empty.
    if (keyClass && classSize && *classSize) keyClass[0] = 0;
    if (classSize) *classSize = 0;
    if (lastWriteTime) *lastWriteTime = ToFileTime(s.Int(1));
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumValue(HKEY key, DWORD index, char16_t* name, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data,
                     DWORD* dataSize) {
  Base b;
  if (!ResolveBase(key, b)) return ERROR_INVALID_HANDLE;
  if (!b.predefined && !(b.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!b.hive->db) return ERROR_NO_MORE_ITEMS;
  return Guarded(*b.hive, [&]() -> LSTATUS {
    int64_t id = 0;
    if (LSTATUS r = KeyOf(b, id, false); r != ERROR_SUCCESS) return r == ERROR_FILE_NOT_FOUND ? ERROR_NO_MORE_ITEMS : r;
    // Values come in row id order, not by name.
    Stmt s(b.hive->db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    s.Bind(1, id).Bind(2, static_cast<int64_t>(index));
    if (!s.Step()) return ERROR_NO_MORE_ITEMS;
    // The name is copied first. When its buffer is too small, the call returns ERROR_MORE_DATA
    // before type or data are filled.
    if (LSTATUS r = CopyName(s.Text(0), name, nameSize); r != ERROR_SUCCESS) return r;
    if (type) *type = static_cast<DWORD>(s.Int(1));
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    return CopyData<char>(s.Blob(2), data, dataSize);
  });
}

// Name lengths are UTF-16 units without a terminator, and maxValueLen is in bytes. Classes and
// security descriptors are always reported as empty.
LSTATUS RegQueryInfoKey(HKEY key, char16_t* keyClass, DWORD* classSize, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLen,
                        DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                        DWORD* securityDescriptor, FILETIME* lastWriteTime) {
  Base b;
  if (!ResolveBase(key, b)) return ERROR_INVALID_HANDLE;
  if (!b.predefined && !(b.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  DWORD nKeys = 0, nVals = 0, maxKey = 0, maxName = 0, maxData = 0;
  int64_t mtime = 0;
  LSTATUS rc = ERROR_SUCCESS;
  if (b.hive->db) {
    rc = Guarded(*b.hive, [&]() -> LSTATUS {
      int64_t id = 0;
      if (LSTATUS r = KeyOf(b, id, false); r != ERROR_SUCCESS)
        return r == ERROR_FILE_NOT_FOUND && b.predefined ? ERROR_SUCCESS : r;
      Stmt k(b.hive->db, "SELECT name FROM keys WHERE parent = ?1");
      k.Bind(1, id);
      while (k.Step()) {
        ++nKeys;
        maxKey = std::max(maxKey, static_cast<DWORD>(Utf16Length(k.Text(0))));
      }
      Stmt v(b.hive->db, "SELECT name, length(data) FROM vals WHERE key = ?1");
      v.Bind(1, id);
      while (v.Step()) {
        ++nVals;
        maxName = std::max(maxName, static_cast<DWORD>(Utf16Length(v.Text(0))));
        // length() of a blob is its byte count.
        maxData = std::max(maxData, static_cast<DWORD>(v.Int(1)));
      }
      Stmt m(b.hive->db, "SELECT mtime FROM keys WHERE id = ?1");
      m.Bind(1, id);
      if (m.Step()) mtime = m.Int(0);
      return ERROR_SUCCESS;
    });
  }
  if (rc != ERROR_SUCCESS) return rc;
  if (keyClass && classSize && *classSize) keyClass[0] = 0;
  if (classSize) *classSize = 0;
  if (subKeys) *subKeys = nKeys;
  if (maxSubKeyLen) *maxSubKeyLen = maxKey;
  if (maxClassLen) *maxClassLen = 0;
  if (values) *values = nVals;
  if (maxValueNameLen) *maxValueNameLen = maxName;
  if (maxValueLen) *maxValueLen = maxData;
  if (securityDescriptor) *securityDescriptor = 0;
  // mtime stays 0 when nothing was read, which gives the FILETIME of the Unix epoch.
  if (lastWriteTime) *lastWriteTime = ToFileTime(mtime);
  return ERROR_SUCCESS;
}
