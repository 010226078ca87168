// gen_batch: writes an rnews batch of made-up but realistic Usenet articles,
// and optionally the folder table TV<nn>.SYS that holds a folder for each of
// its groups, for benchmarks, tests and the demo package.
//
//   gen_batch [options] BATCH
//     -n N            articles (default 1000)
//     -g G            groups, 1 to 40 (default 20)
//     -x PCT          percent of articles cross-posted to a second group (default 10)
//     --min B --max B article size range in bytes (default 2048 and 4096)
//     --sorted-ids    Message-IDs <000001@x>, <000002@x>, ... in arrival order
//     --replies PCT   percent of articles that answer an earlier one ("Re: ") (default 20)
//     --dups N        N articles repeat an earlier one, Message-ID and all (default 0)
//     --junk N        N articles for a group that has no folder (default 0)
//     --crlf          CR LF line ends (default LF)
//     --seed S        seed of the generator (default 1)
//     --folders FILE  also write FILE, a folder table of the groups (66-byte records)
//
// The count line is "#! rnews N" with N the article's length counting each
// line end as one byte. Each article is streamed out as it is made, so any
// number of articles needs the same small memory.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../common/le_bytes.h"

namespace {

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
    "the",     "a",       "of",      "to",      "and",     "in",      "is",      "it",
    "that",    "for",     "you",     "was",     "with",    "on",      "as",      "have",
    "but",     "be",      "they",    "at",      "this",    "from",    "not",     "or",
    "modem",   "driver",  "disk",    "memory",  "version", "release", "problem", "manual",
    "battery", "engine",  "garden",  "recipe",  "tomato",  "orbit",   "launch",  "budget",
    "circuit", "resistor", "voltage", "signal", "lens",    "film",    "chain",   "wheel",
    "symphony", "recording", "novel", "chapter", "author", "library", "network", "packet",
    "router",  "address", "server",  "client",  "mail",    "news",    "reader",  "offline",
    "package", "config",  "setting", "number",  "folder",  "message", "thread",  "reply",
    "question", "answer", "anyone",  "know",    "think",   "works",   "fine",    "except",
    "when",    "after",   "before",  "because", "which",   "would",   "could",   "should",
    "really",  "quite",   "rather",  "still",   "already", "again",   "never",   "always"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

const char* const kNames[] = {"Alan Pryce", "Bridget Olsen", "Chris Doyle", "Dana Whitfield",
                              "Ewan MacLeod", "Fiona Hart", "Gary Lindqvist", "Helen Zhao",
                              "Ian Barker", "Judith Novak", "Kevin O'Brien", "Linda Moreau",
                              "Martin Kowalski", "Nadia Rahman", "Oliver Grant", "Paula Jensen"};
constexpr int kNameCount = sizeof(kNames) / sizeof(kNames[0]);

const char* const kHosts[] = {"demon.co.uk", "cix.compulink.co.uk", "netcom.com",
                              "well.sf.ca.us", "cs.ed.ac.uk", "uni-koeln.de",
                              "tele.fi", "ozemail.com.au"};
constexpr int kHostCount = sizeof(kHosts) / sizeof(kHosts[0]);

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

struct Options {
  long articles = 1000;
  int groups = 20;
  int cross_pct = 10;
  int min_size = 2048;
  int max_size = 4096;
  bool sorted_ids = false;
  int reply_pct = 20;
  long dups = 0;
  long junk = 0;
  bool crlf = false;
  unsigned seed = 1;
  std::string folders;
  std::string batch;
};

// What a later reply or duplicate needs of an earlier article.
struct Earlier {
  std::string subject;
  std::string message_id;
  std::string newsgroups;
  std::string author;
  std::string text;  // the whole article, for duplicates (kept only for a few)
};

class Generator {
 public:
  explicit Generator(const Options& o) : o_(o), rng_(o.seed) {}

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string Sentence(size_t min_len) {
    std::string s;
    while (s.size() < min_len) {
      if (!s.empty()) s += ' ';
      s += kWords[Pick(kWordCount)];
    }
    s[0] = static_cast<char>(s[0] >= 'a' && s[0] <= 'z' ? s[0] - 32 : s[0]);
    return s;
  }

  std::string MessageId(long serial) {
    char buf[64];
    if (o_.sorted_ids) {
      std::snprintf(buf, sizeof buf, "<%06ld@x>", serial);
    } else {
      // A random part first, so the IDs arrive in no order; the serial keeps them unique.
      std::snprintf(buf, sizeof buf, "<%08x.%ld@%s>", static_cast<unsigned>(rng_()), serial,
                    kHosts[Pick(kHostCount)]);
    }
    return buf;
  }

  std::string Date(long serial) {
    char buf[64];
    int day = 1 + static_cast<int>((serial / 400) % 28);
    int month = static_cast<int>((serial / 11200) % 12);
    std::snprintf(buf, sizeof buf, "%s, %d %s 1995 %02d:%02d:%02d GMT", kDays[(day + 2) % 7], day,
                  kMonths[month], Pick(24), Pick(60), Pick(60));
    return buf;
  }

  // Body lines of about target bytes, quoting the parent's first lines in a reply.
  std::vector<std::string> Body(size_t target, const Earlier* parent) {
    std::vector<std::string> lines;
    size_t size = 0;
    if (parent) {
      std::string intro = "In article " + parent->message_id + ", " + parent->author + " wrote:";
      lines.push_back(intro);
      size += intro.size() + 1;
      for (int i = 0; i < 3; ++i) {
        std::string q = "> " + Sentence(40 + Pick(25));
        size += q.size() + 1;
        lines.push_back(std::move(q));
      }
      lines.emplace_back();
      size += 1;
    }
    while (size < target) {
      std::string line = Sentence(30 + Pick(40));
      line += '.';
      size += line.size() + 1;
      lines.push_back(std::move(line));
      if (Pick(6) == 0) {
        lines.emplace_back();
        size += 1;
      }
    }
    lines.emplace_back("-- ");
    lines.push_back(lines.size() % 2 ? "Posted with an offline reader." : "Sent from my point.");
    return lines;
  }

  std::string Groups(bool junk) {
    if (junk) return "local.nowhere.test";
    std::string g = kGroups[Pick(o_.groups)];
    if (Pick(100) < o_.cross_pct && o_.groups > 1) {
      std::string second;
      do second = kGroups[Pick(o_.groups)]; while (second == g);
      g += "," + second;
    }
    return g;
  }

  // One article as LF lines (the writer puts the chosen line ends in).
  std::vector<std::string> Article(long serial, bool junk, Earlier* record) {
    const Earlier* parent = nullptr;
    if (!earlier_.empty() && Pick(100) < o_.reply_pct) parent = &earlier_[Pick(earlier_.size())];
    std::string newsgroups = parent && !junk ? parent->newsgroups : Groups(junk);
    std::string subject = parent ? "Re: " + parent->subject : Sentence(12 + Pick(30));
    if (parent && Pick(8) == 0) subject = "RE: " + parent->subject;  // some readers shout
    std::string author = kNames[Pick(kNameCount)];
    std::string user = author.substr(0, author.find(' '));
    for (char& c : user) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    std::string host = kHosts[Pick(kHostCount)];
    std::string id = MessageId(serial);

    size_t span = static_cast<size_t>(o_.max_size - o_.min_size);
    size_t target = static_cast<size_t>(o_.min_size) + (span ? rng_() % (span + 1) : 0);
    std::vector<std::string> head;
    head.push_back("Path: news." + host + "!" + user);
    head.push_back("From: " + user + "@" + host + " (" + author + ")");
    head.push_back("Newsgroups: " + newsgroups);
    head.push_back("Subject: " + subject);
    head.push_back("Date: " + Date(serial));
    head.push_back("Organization: " + std::string(Pick(3) ? "Private site" : "Home office"));
    if (parent) head.push_back("References: " + parent->message_id);
    head.push_back("Message-ID: " + id);
    size_t head_size = 0;
    for (auto& h : head) head_size += h.size() + 1;
    std::vector<std::string> body = Body(target > head_size + 40 ? target - head_size - 20 : 20, parent);
    head.push_back("Lines: " + std::to_string(body.size()));
    head.emplace_back();
    head.insert(head.end(), body.begin(), body.end());

    record->subject = parent ? parent->subject : subject;
    record->message_id = id;
    record->newsgroups = newsgroups;
    record->author = author;
    return head;
  }

  std::string Render(const std::vector<std::string>& lines) {
    size_t count = 0;
    for (auto& l : lines) count += l.size() + 1;
    const char* eol = o_.crlf ? "\r\n" : "\n";
    std::string out = "#! rnews " + std::to_string(count) + eol;
    for (auto& l : lines) {
      out += l;
      out += eol;
    }
    return out;
  }

  int Run(FILE* out) {
    // Spread duplicates and junk evenly through the batch.
    long total = o_.articles + o_.dups + o_.junk;
    long next_id = 1;
    long dups_left = o_.dups, junk_left = o_.junk;
    std::vector<std::string> kept_texts;  // a few whole articles to repeat
    std::string buffer;
    for (long i = 0; i < total; ++i) {
      long remaining = total - i;
      std::string text;
      if (dups_left > 0 && !kept_texts.empty() && Pick(static_cast<int>(remaining)) < dups_left) {
        text = kept_texts[Pick(kept_texts.size())];
        --dups_left;
      } else {
        bool junk = junk_left > 0 && Pick(static_cast<int>(remaining - dups_left)) < junk_left;
        if (junk) --junk_left;
        Earlier e;
        text = Render(Article(next_id++, junk, &e));
        if (!junk) {
          if (earlier_.size() < 64) earlier_.push_back(e);
          else earlier_[Pick(64)] = e;
        }
        if (o_.dups > 0 && kept_texts.size() < 16) kept_texts.push_back(text);
      }
      buffer += text;
      if (buffer.size() > (1u << 20)) {
        if (std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) return 1;
        buffer.clear();
      }
    }
    if (std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) return 1;
    return 0;
  }

 private:
  const Options& o_;
  std::mt19937 rng_;
  std::vector<Earlier> earlier_;
};

// The folder table: one 66-byte record per group, in ascending name order.
int WriteFolders(const Options& o) {
  std::vector<std::string> names(kGroups, kGroups + o.groups);
  std::sort(names.begin(), names.end());
  std::string bytes;
  int number = 0;
  for (auto& name : names) {
    char rec[66];
    tarvo::PutText(rec + 0, " ", 1);
    tarvo::PutText(rec + 1, " ", 1);
    tarvo::PutText(rec + 2, name, 50);
    char num[16];
    std::snprintf(num, sizeof num, "%04d", ++number);
    tarvo::PutText(rec + 52, num, 4);
    tarvo::PutLe32(rec + 56, 0);
    tarvo::PutLe32(rec + 60, 0);
    tarvo::PutLe16(rec + 64, 0);
    bytes.append(rec, sizeof rec);
  }
  FILE* f = std::fopen(o.folders.c_str(), "wb");
  if (!f) {
    std::perror(o.folders.c_str());
    return 1;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: gen_batch [-n N] [-g G] [-x PCT] [--min B] [--max B] [--sorted-ids]\n"
               "                 [--replies PCT] [--dups N] [--junk N] [--crlf] [--seed S]\n"
               "                 [--folders TV01.SYS] BATCH\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "-n" && (v = value())) o.articles = std::atol(v);
    else if (a == "-g" && (v = value())) o.groups = std::atoi(v);
    else if (a == "-x" && (v = value())) o.cross_pct = std::atoi(v);
    else if (a == "--min" && (v = value())) o.min_size = std::atoi(v);
    else if (a == "--max" && (v = value())) o.max_size = std::atoi(v);
    else if (a == "--replies" && (v = value())) o.reply_pct = std::atoi(v);
    else if (a == "--dups" && (v = value())) o.dups = std::atol(v);
    else if (a == "--junk" && (v = value())) o.junk = std::atol(v);
    else if (a == "--seed" && (v = value())) o.seed = static_cast<unsigned>(std::atol(v));
    else if (a == "--folders" && (v = value())) o.folders = v;
    else if (a == "--sorted-ids") o.sorted_ids = true;
    else if (a == "--crlf") o.crlf = true;
    else if (!a.empty() && a[0] != '-' && o.batch.empty()) o.batch = a;
    else return Usage();
  }
  if (o.batch.empty() || o.groups < 1 || o.groups > kGroupCount || o.articles < 0 ||
      o.min_size < 0 || o.max_size < o.min_size)
    return Usage();
  if (!o.folders.empty() && WriteFolders(o) != 0) return 1;
  FILE* out = o.batch == "-" ? stdout : std::fopen(o.batch.c_str(), "wb");
  if (!out) {
    std::perror(o.batch.c_str());
    return 1;
  }
  Generator g(o);
  int rc = g.Run(out);
  if (out != stdout && std::fclose(out) != 0) rc = 1;
  return rc;
}
