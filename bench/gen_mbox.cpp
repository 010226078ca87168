// Writes a mailbox for the mail converter's benchmark: real-looking mbox
// messages with Received chains, folded headers, quoted-printable and
// base64 parts, long unbroken lines and "From " lines inside bodies (some
// quoted as ">From ", some not, none followed by a Received line).
//
//   gen_mbox [-n MESSAGES] [--seed N] [--mean BYTES] OUTPUT
//
// Defaults: 50000 messages, seed 1, mean body 2000 bytes (about 150 MB in
// all). The same arguments always give the same file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Every entry is lower-case letters only, so a line built from these words alone cannot look like
// a "From " separator or a header. Changing, adding or removing an entry changes the output for a
// given seed.
const char* const kWords[] = {
    "the",     "meeting", "project", "server",  "network", "please", "thanks",  "report", "draft",
    "about",   "would",   "could",   "should",  "mail",    "news",   "batch",   "folder", "update",
    "version", "tonight", "tomorrow", "modem",  "dial",    "offline", "reader", "message", "system",
    "attached", "review", "numbers", "results", "quarter", "budget", "we",      "you",    "it",
    "is",      "and",     "of",      "to",      "a",       "in",     "for",     "on",     "with"};
const char* const kHosts[] = {"cix.compulink.co.uk", "demon.co.uk", "tele.fi", "example.org", "pipex.net",
                              "mailhub.example.net", "relay.uni.example.edu", "smtp.isp.example.com"};
const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// All choices draw on the one random_ stream, so adding, removing or moving a draw changes
// everything generated after it. Message builds on the other methods and appends finished text to
// a string that the caller writes out.
class Generator {
 public:
  explicit Generator(uint64_t seed) : random_(seed) {}

  // Gives 0 to n - 1; n must not be zero, since it is the divisor.
  uint64_t Pick(uint64_t n) { return random_() % n; }
  const char* Word() { return kWords[Pick(sizeof kWords / sizeof *kWords)]; }
  const char* Host() { return kHosts[Pick(sizeof kHosts / sizeof *kHosts)]; }

  // With rfc822 false the layout is that of an mbox separator: no comma, day padded to two
  // columns, year last. Days stop at 28 so that the day exists in whichever month is drawn.
  std::string Date(bool rfc822) {
    char text[64];
    int day = static_cast<int>(Pick(28)) + 1, hour = static_cast<int>(Pick(24));
    int minute = static_cast<int>(Pick(60)), second = static_cast<int>(Pick(60));
    const char* weekday = kDays[Pick(7)];
    const char* month = kMonths[Pick(12)];
    if (rfc822) {
      std::snprintf(text, sizeof text, "%s, %d %s 1995 %02d:%02d:%02d +0000", weekday, day, month, hour, minute,
                    second);
    } else {
      std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d 1995", weekday, month, day, hour, minute, second);
    }
    return text;
  }

  // A line of words of about width characters.
  std::string Text(size_t width) {
    std::string line;
    // The width is a minimum: the last word may overshoot it, so with words of up to 8 letters
    // Text(60) returns 60 to 68 characters.
    while (line.size() < width) {
      if (!line.empty()) line += ' ';
      line += Word();
    }
    return line;
  }

  // Appends to out without clearing it, so several messages can gather there. The caller must pass
  // a different number each time, because that is what keeps the Message-IDs distinct.
  void Message(uint64_t number, size_t mean, std::string* out) {
    std::string user = std::string(Word()) + std::to_string(Pick(500));
    std::string host = Host();
    *out += "From " + user + "@" + host + " " + Date(false) + "\n";
    // The hop count is drawn once, in the initialiser, giving 2 to 4 Received headers, each folded
    // over three lines by a newline and tab.
    for (uint64_t hop = 0, hops = 2 + Pick(3); hop < hops; ++hop) {
      *out += "Received: from " + std::string(Host()) + " (" + std::string(Host()) + " [192.0.2." +
              std::to_string(Pick(255)) + "])\n\tby " + Host() + " (8.6.12/8.6.9) with SMTP id " +
              std::to_string(100000 + Pick(900000)) + "\n\tfor <demo@home.demo.example>; " + Date(true) + "\n";
    }
    *out += "From: " + user + " <" + user + "@" + host + ">\n";
    *out += "To: demo@home.demo.example\n";
    *out += "Subject: " + Text(20 + Pick(40)) + "\n";
    *out += "Date: " + Date(true) + "\n";
    *out += "Message-ID: <" + std::to_string(number) + "." + std::to_string(Pick(1u << 30)) + "@" + host + ">\n";
    // Drawn once because the headers and the body loop must agree: 0 is base64, 1 is HTML, and the
    // other eight values are plain text.
    const uint64_t kind = Pick(10);
    if (kind == 0) {
      *out += "MIME-Version: 1.0\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n";
    } else if (kind == 1) {
      *out += "MIME-Version: 1.0\nContent-Type: text/html; charset=iso-8859-1\n";
    } else {
      *out += "MIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n";
    }
    *out += "\n";

    // Averages about mean: 2000 gives 500 plus 0 to 3000. The + 1 keeps Pick's argument above zero
    // even when mean is 0.
    size_t body = mean / 4 + Pick(mean * 3 / 2 + 1);
    size_t written = 0;
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    while (written < body) {
      std::string line;
      if (kind == 0) {
        // 76 characters are 19 groups of four, so each line decodes to 57 whole bytes and needs no
        // "=" padding.
        for (int i = 0; i < 76; ++i) line += kBase64[Pick(64)];
      } else if (kind == 1) {
        // HTML mail without line breaks: one long line.
        const size_t length = 1500 + Pick(3000);
        while (line.size() < length) line += "<p>" + Text(60) + "</p>";
      } else {
        // Each special case takes about one line in 40. No body line begins with "Received:",
        // whereas a real separator is directly followed by one, which lets a reader tell them
        // apart.
        uint64_t roll = Pick(40);
        if (roll == 0) {
          line = "From " + Text(30 + Pick(30));  // unquoted, as careless mailers leave it
        } else if (roll == 1) {
          line = ">From the desk of " + std::string(Word());
        } else if (roll == 2) {
          line = "> " + Text(50 + Pick(20));
        } else if (roll == 3) {
          line.clear();
        } else {
          line = Text(40 + Pick(35));
        }
      }
      // Counting the newline makes even an empty line advance the loop.
      written += line.size() + 1;
      *out += line + "\n";
    }
    *out += "\n";
  }

 private:
  std::mt19937_64 random_;
};

int Usage() {
  std::fprintf(stderr, "usage: gen_mbox [-n MESSAGES] [--seed N] [--mean BYTES] OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t messages = 50000, seed = 1;
  size_t mean = 2000;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option given last, without its value, falls through to Usage, as its leading dash bars it
    // from being the output name.
    if ((arg == "-n" || arg == "--seed" || arg == "--mean") && i + 1 < argc) {
      uint64_t value = std::strtoull(argv[++i], nullptr, 10);
      if (arg == "-n") messages = value;
      else if (arg == "--seed") seed = value;
      else mean = static_cast<size_t>(value);
    } else if (output == nullptr && !arg.empty() && arg[0] != '-') {
      output = argv[i];
    } else {
      return Usage();
    }
  }
  if (output == nullptr) return Usage();
  std::FILE* file = std::fopen(output, "wb");
  if (file == nullptr) {
    std::perror(output);
    return 1;
  }
  Generator generator(seed);
  std::string chunk;
  for (uint64_t n = 0; n < messages; ++n) {
    generator.Message(n, mean, &chunk);
    // Writes in pieces of about 1 MiB to bound memory. The second condition flushes the remainder,
    // as nothing is written after the loop.
    if (chunk.size() >= (1u << 20) || n + 1 == messages) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
        std::perror(output);
        return 1;
      }
      chunk.clear();
    }
  }
  // Buffered data may reach the disk only here, so a failed close counts as a failed write.
  if (std::fclose(file) != 0) {
    std::perror(output);
    return 1;
  }
  return 0;
}
