// butil -copy FROM TO: copies a record-manager file between the stores, so
// that an operator moves a host from SQLite files to PostgreSQL and back.
// A name "pg:NAME" is a file of the PostgreSQL store given by --store= and
// --root= (NAME as programs name it, from the current directory below the
// host directory); any other name is a SQLite file. The copy works on the
// stores directly, not through a manager: the source is read in one
// transaction (a SQLite source is held against writers, a PostgreSQL source
// is opened exclusively, so no manager may have it open), and the new file
// is filled in one transaction, so a failure leaves it empty.
// TO must not exist. Its specification is the source's, byte for byte; its
// records come in the source's physical order, keys encoded afresh.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "btrieve/butil.h"
#include "btrieve/engine.h"

namespace btrieve {

namespace {

struct Side {
  std::string given;  // as on the command line
  std::string name;   // without "pg:"
  bool pg = false;
};

int complain(const std::string& what, int status) {
  std::fprintf(stderr, "butil: %s: status %d (%s)\n", what.c_str(), status, status_text(status));
  return 1;
}

}  // namespace

int butil_copy(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  std::string conninfo, root;
  for (const std::string& a : args) {
    if (a.rfind("--store=", 0) == 0) conninfo = a.substr(8);
    else if (a.rfind("--root=", 0) == 0) root = a.substr(7);
    else names.push_back(a);
  }
  if (names.size() != 2) {
    butil_usage(stderr);
    return 2;
  }
  Side side[2];
  bool any_pg = false;
  for (int i = 0; i < 2; ++i) {
    side[i].given = names[size_t(i)];
    side[i].pg = side[i].given.rfind("pg:", 0) == 0;
    side[i].name = side[i].pg ? side[i].given.substr(3) : side[i].given;
    any_pg = any_pg || side[i].pg;
  }
  if (any_pg && (conninfo.empty() || root.empty())) {
    std::fprintf(stderr, "butil: a pg: file needs --store=CONNINFO and --root=DIR\n");
    return 2;
  }
  std::unique_ptr<Store> sqlite = sqlite_store();
  std::unique_ptr<Store> pg;
  if (any_pg) {
    std::string error;
    pg = postgres_store(conninfo, root, error);
    if (!pg) {
      std::fprintf(stderr, "butil: the store cannot be used: %s\n", error.c_str());
      return 1;
    }
  }
  char cwd[4096];
  std::string here = getcwd(cwd, sizeof cwd) ? cwd : "";
  Store& from_store = side[0].pg ? *pg : *sqlite;
  Store& to_store = side[1].pg ? *pg : *sqlite;

  std::string from_id, to_id, to_open;
  int st = from_store.locate(here, side[0].name, true, from_id);
  if (st) return complain("cannot open " + side[0].given, st);
  std::unique_ptr<StoreFile> from;
  st = from_store.open(from_id, false, side[0].pg, from);
  if (st) return complain("cannot open " + side[0].given, st);
  // A consistent copy: writers wait until it is read.
  if (!from->begin()) return complain("cannot hold " + side[0].given + " for reading", from->in_use() ? kFileInUse : kIoError);

  const FileSpec& spec = from->spec();
  st = to_store.locate(here, side[1].name, false, to_id);
  if (st == kOk) st = to_store.create(to_id, spec, false);
  if (st) return complain("cannot create " + side[1].given, st);
  std::unique_ptr<StoreFile> to;
  st = to_store.locate(here, side[1].name, true, to_open);
  if (st == kOk) st = to_store.open(to_open, false, true, to);
  if (st) return complain("cannot open the new " + side[1].given, st);
  if (!to->begin()) return complain("cannot write " + side[1].given, kIoError);

  std::vector<std::string> keys(spec.keys.size());
  std::vector<char> nulls(spec.keys.size());
  int64_t copied = 0;
  Record r;
  for (st = from->step(Step::kFirst, 0, r); st == kOk; st = from->step(Step::kNext, r.position, r)) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r.data.data());
    for (size_t k = 0; k < spec.keys.size(); ++k) nulls[k] = !encode_record_key(spec.keys[k], bytes, keys[k]);
    int64_t position = 0;
    int w = to->insert(r.data, keys, nulls, position);
    if (w != kOk) {
      to->rollback();
      from->rollback();
      return complain("cannot copy record " + std::to_string(copied + 1) + " to " + side[1].given +
                          " (it stays empty)",
                      w);
    }
    ++copied;
  }
  if (st != kEndOfFile) {
    to->rollback();
    from->rollback();
    return complain("cannot read record " + std::to_string(copied + 1) + " of " + side[0].given + " (" +
                        side[1].given + " stays empty)",
                    st);
  }
  if (!to->commit()) {
    from->rollback();
    return complain("cannot commit " + side[1].given + " (it stays empty)", kIoError);
  }
  int64_t held = to->count();
  from->rollback();
  if (held != copied) return complain(side[1].given + " holds " + std::to_string(held) + " records, not " +
                                          std::to_string(copied), kIoError);
  std::printf("%lld records were copied from %s to %s.\n", static_cast<long long>(copied), side[0].given.c_str(),
              side[1].given.c_str());
  return 0;
}

}  // namespace btrieve
