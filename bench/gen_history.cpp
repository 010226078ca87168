// Writes a KA9Q-style history file: one made-up message-ID per line, lines
// ending in CR LF, the same bytes for the same arguments.
//
//   gen_history FILE LINES [WIDTH]
//
// WIDTH 0 (the default) gives IDs of varied, realistic lengths (some longer
// than the 50 characters ZANTO keeps); any other WIDTH makes every line
// exactly that many characters long.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A small fixed generator, so the output never depends on the library.
struct Random {
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

const char* const kHosts[] = {"news.example.org", "cs.example.edu", "mail.example.net", "host.dept.example.ac.uk",
                              "gateway.example.com", "usenet.very-long-departmental-name.example.edu"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string MessageId(Random& random, long long n) {
  std::string id = "<";
  switch (random.Below(3)) {
    case 0:
      id += "1993" + std::string(kMonths[random.Below(12)]) + std::to_string(1 + random.Below(28)) + "." +
            std::to_string(random.Below(240000)) + "." + std::to_string(n);
      break;
    case 1:
      id += "C" + std::to_string(random.Below(9)) + std::string(1, static_cast<char>('A' + random.Below(26))) +
            std::to_string(random.Below(100000)) + "." + std::to_string(n);
      break;
    default:
      id += std::to_string(n) + "." + std::to_string(random.Below(1000000)) + "." + std::to_string(random.Below(99));
      break;
  }
  id += "@";
  id += kHosts[random.Below(sizeof kHosts / sizeof kHosts[0])];
  id += ">";
  return id;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_history FILE LINES [WIDTH]\n");
    return 2;
  }
  long long lines = std::atoll(argv[2]);
  long width = argc > 3 ? std::atol(argv[3]) : 0;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  static char buffer[1 << 16];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  Random random{20240601};
  for (long long n = 1; n <= lines; ++n) {
    std::string id = MessageId(random, n);
    if (width > 0) id.resize(static_cast<size_t>(width), 'x');
    id += "\r\n";
    std::fwrite(id.data(), 1, id.size(), out);
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
