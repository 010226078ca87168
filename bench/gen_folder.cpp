// gen_folder: writes a folder index file of made-up entries in arrival
// order, as unbatching leaves it, for the sort benchmark.
//
//   gen_folder [options] FOLDER
//     -n N            entries (default 100000)
//     --threads T     distinct subjects (default N / 5, at least 1)
//     --seed S        seed of the generator (default 1)
//     --subjects FILE also write FILE, the subjects one per line (trailing
//                     blanks removed, LF line ends), for timing sort(1)
//     --folders FILE  also write FILE, a folder table (66-byte records)
//                     holding the one folder alt.bench.sort numbered 0001
//   gen_folder --check ORIGINAL SORTED
//     exits 0 when SORTED holds the entries of ORIGINAL in thread order
//     (entries of one 70-byte subject together, groups in the order of
//     their first entry, entries in their order inside a group) and any
//     partial record of ORIGINAL unchanged at its end; 1 otherwise
//
// FOLDER gets N 79-byte entries: messagePos, dayNumber, status and the
// subject blank-padded to 70 bytes. A new entry opens a new thread or,
// most of the time, answers a recent one (the unbatcher has removed the
// "Re: "), so threads come interleaved as they do in a busy newsgroup.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "../common/le_bytes.h"

namespace {

const char* const kWords[] = {
    "modem",   "driver", "printer", "kernel", "upgrade", "network", "sale",   "wanted", "help",
    "problem", "with",   "the",     "new",    "old",     "card",    "disk",   "boot",   "crash",
    "memory",  "sound",  "video",   "mouse",  "serial",  "port",    "config", "setup",  "question",
    "about",   "best",   "cheap",   "fast",   "slow",    "review",  "FAQ",    "update", "release"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

bool WriteFile(const char* path, const std::string& bytes) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool ReadFile(const char* path, std::string* bytes) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The thread order of original, worked out with a table of groups.
int Check(const char* original_path, const char* sorted_path) {
  std::string original, sorted;
  if (!ReadFile(original_path, &original) || !ReadFile(sorted_path, &sorted)) {
    std::perror("gen_folder --check");
    return 1;
  }
  size_t count = original.size() / 79;
  std::unordered_map<std::string, size_t> group_of;
  std::vector<std::vector<size_t>> groups;
  for (size_t i = 0; i < count; ++i) {
    auto [it, added] = group_of.emplace(original.substr(i * 79 + 9, 70), groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  std::string expected;
  expected.reserve(original.size());
  for (const auto& group : groups) {
    for (size_t i : group) expected.append(original, i * 79, 79);
  }
  expected.append(original, count * 79, std::string::npos);
  if (sorted != expected) {
    std::fprintf(stderr, "gen_folder --check: %s is not %s in thread order\n", sorted_path, original_path);
    return 1;
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: gen_folder [-n N] [--threads T] [--seed S] [--subjects FILE] [--folders FILE] FOLDER\n"
               "       gen_folder --check ORIGINAL SORTED\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long long n = 100000, threads = -1;
  unsigned seed = 1;
  const char* subjects_path = nullptr;
  const char* folders_path = nullptr;
  const char* folder_path = nullptr;
  if (argc == 4 && !std::strcmp(argv[1], "--check")) return Check(argv[2], argv[3]);
  for (int i = 1; i < argc; ++i) {
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (!std::strcmp(argv[i], "-n") && (v = value())) {
      n = std::atoll(v);
    } else if (!std::strcmp(argv[i], "--threads") && (v = value())) {
      threads = std::atoll(v);
    } else if (!std::strcmp(argv[i], "--seed") && (v = value())) {
      seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
    } else if (!std::strcmp(argv[i], "--subjects") && (v = value())) {
      subjects_path = v;
    } else if (!std::strcmp(argv[i], "--folders") && (v = value())) {
      folders_path = v;
    } else if (argv[i][0] != '-' && folder_path == nullptr) {
      folder_path = argv[i];
    } else {
      return Usage();
    }
  }
  if (folder_path == nullptr || n < 0) return Usage();
  if (threads < 1) threads = n / 5 > 0 ? n / 5 : 1;

  std::mt19937_64 random(seed);
  auto pick = [&](uint64_t range) { return range == 0 ? 0 : random() % range; };
  std::vector<std::string> opened;  // subjects of the threads begun so far
  std::string folder, subjects;
  folder.reserve(static_cast<size_t>(n) * 79);
  for (long long i = 0; i < n; ++i) {
    std::string subject;
    bool new_thread = opened.size() < static_cast<size_t>(threads) &&
                      (opened.empty() || pick(static_cast<uint64_t>(n)) < static_cast<uint64_t>(threads));
    if (new_thread) {
      int words = 2 + static_cast<int>(pick(8));
      for (int w = 0; w < words; ++w) {
        if (w) subject += ' ';
        subject += kWords[pick(kWordCount)];
      }
      subject += " #" + std::to_string(opened.size() + 1);
      if (subject.size() > 70) subject.resize(70);
      opened.push_back(subject);
    } else {
      // Mostly an answer to one of the last 500 threads, sometimes an old one.
      size_t recent = opened.size() < 500 ? opened.size() : 500;
      subject = pick(10) == 0 ? opened[pick(opened.size())] : opened[opened.size() - 1 - pick(recent)];
    }
    char entry[79];
    tarvo::PutLe32(entry, 1 + 256 * i);
    tarvo::PutLe32(entry + 4, 5000 + i / 1000);
    entry[8] = "UUUR"[pick(4)];
    tarvo::PutText(entry + 9, subject, 70);
    folder.append(entry, sizeof entry);
    subjects += subject;
    subjects += '\n';
  }
  if (!WriteFile(folder_path, folder)) {
    std::perror(folder_path);
    return 1;
  }
  if (subjects_path != nullptr && !WriteFile(subjects_path, subjects)) {
    std::perror(subjects_path);
    return 1;
  }
  if (folders_path != nullptr) {
    char record[66];
    record[0] = ' ';
    record[1] = ' ';
    tarvo::PutText(record + 2, "alt.bench.sort", 50);
    std::memcpy(record + 52, "0001", 4);
    tarvo::PutLe32(record + 56, n);
    tarvo::PutLe32(record + 60, n);
    tarvo::PutLe16(record + 64, 0);
    if (!WriteFile(folders_path, std::string(record, sizeof record))) {
      std::perror(folders_path);
      return 1;
    }
  }
  return 0;
}
