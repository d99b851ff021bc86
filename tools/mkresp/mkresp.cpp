// mkresp: writes a response file talprsps.txt as the host's polls module
// does, for the demo host and the report benchmark. Deterministic: the same
// arguments give the same bytes. Three questionnaires (FEEDBACK and Games,
// which the demo's TALPLRPT.SPC has templates for, and NEWUSER, which has
// none and a free-text question with very many distinct answers); each user
// answers most of them, some twice (the later submission further down the
// file). Lines are "%-8s%02d %-29s %c %c %s" with CR LF: name field,
// question, user ID, sex flag (F or M), paid flag (P or -), the answer from
// column 45.
//
//   mkresp OUT USERS [SEED]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A small fixed generator (xorshift64*), so that every platform gives the
// same file.
struct Random {
  uint64_t state;
  explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1DULL;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  template <class T, size_t N>
  const T& pick(const T (&items)[N]) { return items[below(static_cast<int>(N))]; }
};

const char* const kHeard[] = {"a", "a", "b", "b", "b", "c", "d", "d", "e", "A", "B"};
const char* const kYesNo[] = {"Yes", "yes", "Y", "yeah", "YES", "No", "no", "N", "nope", "maybe", "not sure"};
const char* const kRating[] = {"1", "2", "3", "3", "4", "4", "4", "5", "5", "10", "three"};
const char* const kIdeas[] = {
    "more file areas",  "More file areas", "a chess door",     "faster downloads",
    "more lines",       "a trivia game",   "echo mail",        "Echo mail",
    "offline mail",     "nothing",         "Nothing",          "a second node",
    "bigger ratios",    "more games",      "a news section",   "ANSI art gallery",
    "chat rooms",       "weekend events",  "a ham radio area", "",
};
const char* const kGames[] = {"chess", "Chess", "checkers", "trivia", "Trivia", "poker", "go", "backgammon"};
const char* const kHours[] = {"less than 1", "Less than 1", "1 to 5", "1 to 5", "more than 5", "More than 10", "none"};
const char* const kJoin[] = {"y", "Y", "yes", "n", "no", "No"};
const char* const kWhere[] = {"a friend", "A friend", "a BBS list", "the newspaper", "a user group",
                              "a flyer at the computer shop", "my brother", "Usenet"};
const char* const kModem[] = {"2400", "9600", "14400", "14400", "28800", "14.4k", "2400 baud"};

// Free text: a few hundred thousand possible sentences.
const char* const kOpen[] = {"keep up the", "love the", "please fix the", "more", "less", "great",
                             "thanks for the", "what about the", "I miss the", "nice"};
const char* const kThing[] = {"file areas", "door games", "message bases", "sysop", "menus", "colours",
                              "upload ratios", "chat", "news", "bulletins", "time limits", "welcome screen"};
const char* const kTail[] = {"", "!", " :)", " please", " soon", " - cheers", " ...", " !!"};

const char* const kFirst[] = {"Alice", "Bob", "Carol", "Dave", "Erin", "Frank", "Grace", "Heidi",
                              "Ivan", "Judy", "Mallory", "Oscar", "Peggy", "Rupert", "Sybil", "Trent",
                              "Victor", "Walter", "Yolanda", "Zed"};

struct Submission {
  uint64_t when;
  int user;
  int questionnaire;  // 0 FEEDBACK, 1 Games, 2 NEWUSER
  uint64_t seed;      // the answers
};

struct User {
  std::string id;
  char sex;
  char paid;
};

void write_line(FILE* out, const char* name, int question, const User& user, const std::string& answer) {
  std::fprintf(out, "%-8s%02d %-29s %c %c %s\r\n", name, question, user.id.c_str(), user.sex, user.paid,
               answer.c_str());
}

void write_submission(FILE* out, const Submission& s, const User& user) {
  Random r(s.seed);
  switch (s.questionnaire) {
    case 0:
      write_line(out, "FEEDBACK", 1, user, r.pick(kHeard));
      write_line(out, "FEEDBACK", 2, user, r.pick(kYesNo));
      write_line(out, "FEEDBACK", 3, user, r.pick(kRating));
      write_line(out, "FEEDBACK", 4, user, r.pick(kIdeas));
      break;
    case 1:
      write_line(out, "Games", 1, user, r.pick(kGames));
      write_line(out, "Games", 2, user, r.pick(kHours));
      write_line(out, "Games", 3, user, r.pick(kJoin));
      break;
    default: {
      write_line(out, "NEWUSER", 1, user, r.pick(kWhere));
      write_line(out, "NEWUSER", 2, user, r.pick(kModem));
      std::string text = std::string(r.pick(kOpen)) + " " + r.pick(kThing) + r.pick(kTail);
      if (r.below(2) == 0) text += " #" + std::to_string(r.below(1000));
      write_line(out, "NEWUSER", 3, user, text);
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: mkresp OUT USERS [SEED]\n");
    return 2;
  }
  long users = std::strtol(argv[2], nullptr, 10);
  uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1994;
  if (users < 1 || users > 50000000) {
    std::fprintf(stderr, "mkresp: USERS must be 1 to 50000000\n");
    return 2;
  }
  Random r(seed);
  std::vector<User> people;
  people.reserve(static_cast<size_t>(users));
  for (long u = 0; u < users; ++u) {
    User user;
    user.id = std::string(r.pick(kFirst)) + std::to_string(u + 1);
    user.sex = r.below(10) < 4 ? 'F' : 'M';
    user.paid = r.below(10) < 3 ? 'P' : '-';
    people.push_back(user);
  }
  std::vector<Submission> subs;
  const uint64_t span = uint64_t{1} << 40;
  for (long u = 0; u < users; ++u) {
    for (int q = 0; q < 3; ++q) {
      if (r.below(100) >= 85) continue;
      uint64_t when = r.next() % span;
      subs.push_back({when, static_cast<int>(u), q, r.next()});
      if (r.below(100) < 10)  // answered again later
        subs.push_back({when + 1 + r.next() % span, static_cast<int>(u), q, r.next()});
    }
  }
  std::sort(subs.begin(), subs.end(), [](const Submission& a, const Submission& b) {
    return a.when != b.when ? a.when < b.when : a.user < b.user;
  });
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  for (const Submission& s : subs) write_submission(out, s, people[static_cast<size_t>(s.user)]);
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
