// gen_spool: writes a CPPNEWS or SNEWS news spool of made-up but realistic
// Usenet articles, for benchmarks, tests and the demo.
//
//   gen_spool [options] DIR
//     --snews         a SNEWS spool: DIR/ACTIVE and DIR/NEWSBASE/<files>
//                     (default: a CPPNEWS installation: DIR/CPPNEWS.INI,
//                     DIR/SPOOL/ACTIVE and DIR/SPOOL/NEWSBASE/<files>)
//     -n N            articles (default 1000)
//     -g G            groups, 1 to 40 (default 20)
//     --min B --max B article size range in bytes (default 2048 and 4096)
//     --replies PCT   percent of articles that answer an earlier one (default 20)
//     --seed S        seed of the generator (default 1)
//
// Every article ends with a terminator line: "@@@@END" in a SNEWS spool;
// in a CPPNEWS spool "@@@@END" or four bytes of value 1, mixed at random.
// Group files are named 00000001, 00000002, ... in ACTIVE order; ACTIVE
// lines read "group file highest lowest y". Each article is streamed to
// its group file as it is made, so any number of articles needs the same
// small memory. The same options give the same bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The position in this table is the group's number: entry 0 goes to file 00000001 and stands first
// in ACTIVE. -g G takes the first G entries, so a name inserted in the middle renumbers those
// after it.
const char* const kGroups[] = {
    "comp.lang.c",         "comp.os.linux.misc",   "comp.sys.ibm.pc.hardware",
    "comp.graphics",       "comp.protocols.tcp-ip", "rec.arts.books",
    "rec.autos",           "rec.bicycles.tech",     "rec.food.cooking",
    "rec.gardens",         "rec.music.classical",   "rec.photo.darkroom",
    "sci.astro",           "sci.electronics",       "sci.space.policy",
    "sci.med",             "misc.forsale",          "misc.jobs.offered",
    "alt.folklore.computers", "news.software.readers", "comp.lang.pascal",
    "comp.dcom.modems",    "comp.os.msdos.apps",    "comp.mail.misc",
    "rec.radio.amateur.misc", "rec.sport.cricket",  "rec.travel.europe",
    "sci.crypt",           "sci.math",              "sci.physics",
    "soc.culture.celtic",  "soc.history",           "talk.environment",
    "uk.misc",             "uk.telecom",            "de.comp.misc",
    "demon.ip.support",    "alt.bbs.offline",       "comp.archives.msdos.d",
    "misc.education"};
constexpr int kGroupCount = sizeof(kGroups) / sizeof(kGroups[0]);

const char* const kWords[] = {
    "the",     "a",        "of",      "to",      "and",     "in",      "is",      "it",
    "that",    "for",      "you",     "was",     "with",    "on",      "as",      "have",
    "but",     "be",       "they",    "at",      "this",    "from",    "not",     "or",
    "modem",   "driver",   "disk",    "memory",  "version", "release", "problem", "manual",
    "battery", "engine",   "garden",  "recipe",  "tomato",  "orbit",   "launch",  "budget",
    "circuit", "resistor", "voltage", "signal",  "lens",    "film",    "chain",   "wheel",
    "network", "packet",   "router",  "address", "server",  "client",  "mail",    "news",
    "reader",  "offline",  "spool",   "folder",  "message", "thread",  "reply",   "question",
    "answer",  "anyone",   "know",    "think",   "works",   "fine",    "except",  "when"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

const char* const kNames[] = {"Alan Pryce",   "Bridget Olsen", "Chris Doyle",  "Dana Whitfield",
                              "Ewan MacLeod", "Fiona Hart",    "Gary Lindqvist", "Helen Zhao",
                              "Ian Barker",   "Judith Novak",  "Kevin Obrien", "Linda Moreau"};
constexpr int kNameCount = sizeof(kNames) / sizeof(kNames[0]);

const char* const kHosts[] = {"demon.co.uk", "cix.compulink.co.uk", "netcom.com", "well.sf.ca.us",
                              "cs.ed.ac.uk", "uni-koeln.de",        "tele.fi",    "ozemail.com.au"};
constexpr int kHostCount = sizeof(kHosts) / sizeof(kHosts[0]);

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Options {
  bool snews = false;
  long articles = 1000;
  int groups = 20;
  int min_size = 2048;
  int max_size = 4096;
  int reply_pct = 20;
  unsigned seed = 1;
  std::string dir;
};

// What a reply needs of the article it answers. The group is kept because a reply goes to its
// parent's group.
struct Earlier {
  std::string subject, message_id, author;
  int group;
};

void Usage() {
  std::fprintf(stderr,
               "usage: gen_spool [--snews] [-n N] [-g G] [--min B] [--max B] [--replies PCT] [--seed S] DIR\n");
  std::exit(2);
}

// An existing directory is accepted, so a run can write over an earlier spool. One level is made
// per call, so parents must come first.
void MakeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// Binary mode keeps line ends as written, and an old file of that name is emptied. A failure ends
// the program, so callers use the result unchecked.
FILE* Create(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return f;
}

// All choices here draw from the one rng_, so adding, dropping or moving a draw changes everything
// generated after it. The Options are held by reference and must outlive the object.
class Generator {
 public:
  explicit Generator(const Options& o) : o_(o), rng_(o.seed) {}

  // n must be above 0; the result lies in 0 to n - 1. A plain remainder is the same with every
  // standard library, which std::uniform_int_distribution does not promise.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  // Adds whole words until min_len is reached. The longest word has 8 letters, so the result is at
  // most min_len + 8 long.
  std::string Sentence(size_t min_len) {
    std::string s;
    while (s.size() < min_len) {
      if (!s.empty()) s += ' ';
      s += kWords[Pick(kWordCount)];
    }
    if (s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 32);
    return s;
  }

  // One article, LF lines, ending in LF; the terminator is added by the caller.
  std::string Article(long serial, int* group) {
    const Earlier* parent = nullptr;
    // The first article has nothing to answer. With 20 percent, draws 0 to 19 out of 0 to 99 make
    // a reply. The pointer leads into earlier_, so it must not be used once the push_back below
    // may have moved the entries.
    if (!earlier_.empty() && Pick(100) < o_.reply_pct) parent = &earlier_[Pick(static_cast<int>(earlier_.size()))];
    *group = parent ? parent->group : Pick(o_.groups);
    std::string subject = parent ? "Re: " + parent->subject : Sentence(12 + Pick(30));
    std::string author = kNames[Pick(kNameCount)];
    std::string user = author.substr(0, author.find(' '));
    for (char& c : user) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    std::string host = kHosts[Pick(kHostCount)];
    char id[80];
    // The serial keeps IDs distinct even when the random part repeats. The cast fits the value to
    // %08x, as the generator's result type may be wider than unsigned.
    std::snprintf(id, sizeof id, "<%08x.%ld@%s>", static_cast<unsigned>(rng_()), serial, host.c_str());
    char date[64];
    // Days stop at 28 so that every month has them.
    std::snprintf(date, sizeof date, "%d %s 1996 %02d:%02d:%02d GMT", 1 + Pick(28), kMonths[Pick(12)], Pick(24),
                  Pick(60), Pick(60));

    std::string text;
    text += "Path: news." + host + "!" + user + "\n";
    text += "From: " + user + "@" + host + " (" + author + ")\n";
    text += "Newsgroups: " + std::string(kGroups[*group]) + "\n";
    text += "Subject: " + subject + "\n";
    text += "Date: " + std::string(date) + "\n";
    text += "Message-ID: " + std::string(id) + "\n";
    if (parent) text += "References: " + parent->message_id + "\n";
    text += "Organization: Offline readers' club\n";
    text += "\n";
    size_t span = static_cast<size_t>(o_.max_size - o_.min_size);
    // With 2048 and 4096 the span is 2048, and the remainder by 2049 gives targets from 2048 to
    // 4096, both included. The subtraction needs max_size >= min_size, which main checks.
    size_t target = static_cast<size_t>(o_.min_size) + (span ? rng_() % (span + 1) : 0);
    if (parent) text += "In article " + parent->message_id + ", " + parent->author + " wrote:\n> " + Sentence(50) + "\n\n";
    // The 40 bytes leave room for the 35-byte signature; the last line may still carry the text
    // past the target. A target smaller than the headers gives no filler lines.
    while (text.size() + 40 < target) {
      text += Sentence(30 + Pick(40)) + ".\n";
      if (Pick(6) == 0) text += "\n";
    }
    text += "-- \nPosted with an offline reader.\n";
    // Capping the list bounds the memory. Once it is full, a random entry gives way, so an old
    // article can still be answered much later. The three 500s belong together: a larger Pick
    // would index past the end.
    if (earlier_.size() < 500) {
      earlier_.push_back(Earlier{subject, id, author, *group});
    } else {
      earlier_[static_cast<size_t>(Pick(500))] = Earlier{subject, id, author, *group};
    }
    return text;
  }

 private:
  const Options& o_;
  std::mt19937 rng_;
  std::vector<Earlier> earlier_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the option's argument and moves i past it, so the loop does not read it as an option.
    // Usage does not return, which keeps argv[++i] in range.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--snews") {
      o.snews = true;
    } else if (a == "-n") {
      o.articles = std::atol(value());
    } else if (a == "-g") {
      o.groups = std::atoi(value());
    } else if (a == "--min") {
      o.min_size = std::atoi(value());
    } else if (a == "--max") {
      o.max_size = std::atoi(value());
    } else if (a == "--replies") {
      o.reply_pct = std::atoi(value());
    } else if (a == "--seed") {
      o.seed = static_cast<unsigned>(std::atol(value()));
    } else if (!a.empty() && a[0] == '-') {
      Usage();
    } else {
      o.dir = a;
    }
  }
  // Zero articles are allowed and give empty group files. A -g that is no number becomes 0 through
  // atoi and is refused here.
  if (o.dir.empty() || o.groups < 1 || o.groups > kGroupCount || o.articles < 0 || o.min_size < 0 ||
      o.max_size < o.min_size) {
    Usage();
  }

  MakeDir(o.dir);
  std::string spool = o.dir;
  if (!o.snews) {
    // The paths in the INI file name the directories made below, so a change to one needs the
    // other.
    FILE* ini = Create(o.dir + "/CPPNEWS.INI");
    std::fputs("[Paths]\r\nNewsBase=SPOOL\\NEWSBASE\r\nBaseDir=SPOOL\r\n[Reader]\r\nEditor=EDIT.COM\r\n", ini);
    std::fclose(ini);
    spool = o.dir + "/SPOOL";
    MakeDir(spool);
  }
  MakeDir(spool + "/NEWSBASE");

  // files, counts and kGroups share one index. Every group file stays open until the last article,
  // since any article may go to any group.
  std::vector<FILE*> files;
  std::vector<long> counts(static_cast<size_t>(o.groups), 0);
  for (int g = 0; g < o.groups; ++g) {
    char name[16];
    std::snprintf(name, sizeof name, "%08d", g + 1);
    files.push_back(Create(spool + "/NEWSBASE/" + name));
  }
  Generator gen(o);
  // A generator of its own for the terminators leaves the draws of gen alone, so both spool
  // formats get the same article text from the same options.
  std::mt19937 terminators(o.seed * 7919u + 1u);
  for (long serial = 1; serial <= o.articles; ++serial) {
    int group = 0;
    std::string text = gen.Article(serial, &group);
    if (o.snews || terminators() % 2 == 0) {
      text += "@@@@END\n";
    } else {
      text += "\x01\x01\x01\x01\n";
    }
    std::fwrite(text.data(), 1, text.size(), files[static_cast<size_t>(group)]);
    ++counts[static_cast<size_t>(group)];
  }
  for (FILE* f : files) std::fclose(f);

  FILE* active = Create(spool + "/ACTIVE");
  for (int g = 0; g < o.groups; ++g) {
    // Articles count from 1, so the number written is also the highest: three articles give
    // "comp.lang.c 00000001 0000000003 0000000001 y". An empty group has highest 0, below its
    // lowest of 1. The counts are final only now, which is why ACTIVE comes last.
    std::fprintf(active, "%s %08d %010ld 0000000001 y\n", kGroups[g], g + 1, counts[static_cast<size_t>(g)]);
  }
  std::fclose(active);
  return 0;
}
