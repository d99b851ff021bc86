// TALKWD, the file library's keyword rebuild: the record-manager access layer
// (RMCALL, RMOPEN ... RMCLOSE, one control block per open file, a current file
// and a 10-entry stack of previously current files), the file-library record
// and keyword-record layouts with the routines that fill a keyword record
// (SETKEYWORD, SETDATETIME, DTKEYTEXT, ISLISTFILE, KWNEXT), and the rebuild
// run (REGENRUN, OPENFILES, CLOSEFILES) that refills TALKEYWD.DAT from
// TALFILES.DAT.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Record-manager access layer (rmcall.cpp, rmopen.cpp, ...) --------------

constexpr int kRmKeys = 24;          // keys a file opened through the layer may have
constexpr int kRmStackSize = 10;
constexpr uint16_t kRmStatBuffer = 665;
constexpr uint16_t kRmScratchKey = 64;

// Operation codes the layer sends itself.
constexpr int kRmOpen = 0, kRmClose = 1, kRmInsert = 2, kRmUpdate = 3, kRmDelete = 4,
              kRmGetEqual = 5, kRmGetNext = 6, kRmGetFirst = 12, kRmCreate = 14,
              kRmStat = 15, kRmGetPosition = 22, kRmGetDirect = 23, kRmStepNext = 24,
              kRmStepFirst = 33, kRmGetKey = 50;

// Statuses the layer treats specially.
constexpr int kRmOk = 0, kRmKeyNotFound = 4, kRmDuplicate = 5, kRmEndOfFile = 9,
              kRmShortBuffer = 22;

// The control block of one open file; a handle is a pointer to it.
struct RMFILE {
  uint8_t position[128] = {};   // the record manager's; never touched here
  char* name = nullptr;         // copy of the name given to RMOPEN, for messages
  int16_t record_length = 0;    // size of `record`, default data length
  uint8_t* key = nullptr;       // (longest key + 1) bytes
  uint8_t* record = nullptr;    // record_length bytes, the default data buffer
  int16_t last_key = 0;         // key number of the last keyed call that named one
  int16_t key_lengths[kRmKeys] = {};
  uint16_t key_size = 0;        // bytes of `key`, handed to the platform beside the block
};

extern RMFILE* RMCUR;
extern RMFILE* RMSTACK[kRmStackSize];
extern int16_t RMSTATUS;
extern uint16_t RMLASTLEN;

// Key buffer size for RMCALL: "the current file's key buffer when the key is
// it, otherwise a NUL-terminated name".
constexpr size_t kRmKeyAuto = static_cast<size_t>(-1);

int RMCALL(int code, void* data, void* key, int key_number, uint16_t length,
           size_t key_size = kRmKeyAuto);
[[noreturn]] void RMFAIL(const char* name);

void RMOPENMODE(int mode);
RMFILE* RMOPEN(const char* name, int record_length);
void RMKEYSIZES();
void RMSELECT(RMFILE* handle);
void RMRESTORE();
void RMCLOSE(RMFILE* handle);

int RMQUERY(const void* key, int key_number, int code);
int RMQUERYNP(int code);
void RMGET(void* data, const void* key, int key_number, int code);
int RMOBTAIN(void* data, const void* key, int key_number, int code);
int RMNEXTSAME(void* data, int code);
uint16_t RMDATALEN();

int32_t RMPOSITION();
void RMGETPOS(void* data, int32_t position, int key_number);
int RMTRYPOS(void* data, int32_t position, int key_number);
void RMSTEPPOS(void* data);
int RMSTEP(void* data, int code);

void RMUPDATE(void* data);
void RMUPDATELEN(void* data, int length);
int RMUPDATEDUP(void* data);
void RMINSERT(void* data);
void RMINSERTLEN(void* data, int length);
int RMINSERTDUP(void* data);
void RMDELETE();

void RMCREATE(const char* name, const void* specification, int length, int mode);
int32_t RMCOUNT();
void RMSTAT(int length);

// ---- File-library records and keywords (setkeyword.cpp) --------------------

// File record of TALFILES.DAT: a 44-byte fixed part and a field list.
constexpr int kFileRecord = 757;
constexpr int kFileStatus = 0;     // 'A' approved
constexpr int kFileLib = 1;        // 8 characters and a terminator
constexpr int kFileName = 10;      // 12 characters and a terminator
constexpr int kFileDate = 27;      // packed DOS date
constexpr int kFileTime = 29;      // packed DOS time
constexpr int kFileFields = 44;    // field list: name=value texts, an empty one last
constexpr int kLibChars = 8;
constexpr int kNameChars = 12;

// Keyword record of TALKEYWD.DAT, 39 bytes.
constexpr int kKeywordRecord = 39;
constexpr int kKwText = 0;         // 17 bytes: 16 characters, NUL padded
constexpr int kKwLib = 17;
constexpr int kKwName = 26;
constexpr int kKwField = 17;

// The two working buffers: the current file record (KWFILE, KWFILELEN bytes
// of it valid) and the keyword record (KWREC). Set by the rebuild run.
extern uint8_t* KWFILE;
extern uint16_t KWFILELEN;
extern uint8_t* KWREC;

void SETKEYWORD(const char* text);
void SETDATETIME();
void DTKEYTEXT(char* out, uint16_t date, uint16_t time);
int ISLISTFILE(const char* name);

// The field-list walk: the keyword entry at or after *offset of the current
// file record (the text behind its first "="), with *offset moved behind it;
// null at the end of the list. A short record's last entry ends at the
// record's length (the byte behind it is set to NUL); in a full 757-byte
// buffer an entry without a terminator ends the list, so nothing behind the
// buffer is ever read.
const char* KWNEXT(uint16_t* offset);

// ---- The run's findings (duplog.cpp) ----------------------------------------

// Counted by the rebuild loop: every file record stepped, every keyword
// record refused as a duplicate.
struct REGENCOUNTS {
  uint32_t files = 0;
  uint32_t duplicates = 0;
};
extern REGENCOUNTS DUPCOUNT;

// The log of refused keywords, beside TALKEYWD.DAT.
constexpr char kDupLog[] = "TALKEYWD.LOG";

// Starts the findings of a rebuild: counts to zero, a fresh log with its
// first line; from here a fatal error closes the log with what to do next.
void DUPOPEN();
// The file record being indexed; its line goes out before its first
// refused keyword.
void DUPFILE(const char* lib, const char* name);
// One refused keyword, its line as the window shows it (without the new
// line): counted, logged and, without a terminal, on standard output.
void DUPNOTE(const char* line);
// Ends the findings with the counts and the number of keyword records the
// file holds; gives the closing line for the operator.
const char* DUPCLOSE(uint32_t stored);

// ---- Keyword rebuild run (regenrun.cpp) ------------------------------------

extern RMFILE* TALFILES;
extern RMFILE* TALKEYWD;

void OPENFILES();
void CLOSEFILES();
// The loop over TALFILES.DAT (steps 8 to 10 of the run): the LIB/File lines,
// the inserts and the duplicate lines, then the closing text.
void REGENFILES();
// The keyword records TALKEYWD.DAT holds, read through a fresh open once the
// run's files are closed (so every batch of the run is committed).
uint32_t KWCOUNT();
[[noreturn]] void REGENRUN();
// The 4,000-byte window picture (columns 17-58, rows 4-22 are shown).
uint8_t* REGENPIC();
