// Writes an n-gram list for the benchmarks: one n-gram a line, words joined
// by "_", LF line ends, about SIZE_MB million bytes. Most lines pass the
// filter; the rest carry the faults real lists carry (digits, apostrophes,
// hyphens, accented letters in UTF-8, over-long words, letter runs, a wrong
// number of separators). The same arguments always give the same bytes: the
// generator has its own random numbers, since the standard distributions
// differ from one library to the next.
//
//   generate_ngrams N SIZE_MB SEED OUT
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// splitmix64: small, fast, and fully defined by its seed.
class random_numbers {
 public:
  explicit random_numbers(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, bound); the bias of a 64-bit modulo is far below notice.
  std::size_t below(std::size_t bound) { return next() % bound; }

  // True with probability per_mille / 1000.
  bool chance(unsigned per_mille) { return below(1000) < per_mille; }

 private:
  std::uint64_t state_;
};

// Common words, short ones first as in running text; with the syllable words
// below the mean comes to about five letters.
constexpr std::string_view common_words[] = {
    "a",        "I",        "of",       "to",        "in",       "is",
    "it",       "on",       "as",       "be",        "by",       "he",
    "we",       "at",       "or",       "an",        "my",       "so",
    "up",       "no",       "the",      "and",       "for",      "was",
    "his",      "not",      "but",      "you",       "are",      "had",
    "her",      "all",      "one",      "can",       "has",      "who",
    "its",      "new",      "may",      "out",       "our",      "any",
    "two",      "way",      "use",      "man",       "day",      "see",
    "time",     "that",     "with",     "from",      "they",     "this",
    "have",     "were",     "been",     "more",      "when",     "will",
    "what",     "some",     "than",     "into",      "only",     "them",
    "also",     "such",     "most",     "over",      "then",     "made",
    "work",     "life",     "part",     "year",      "each",     "much",
    "both",     "same",     "long",     "city",      "food",     "good",
    "which",    "their",    "there",    "would",     "other",    "these",
    "about",    "first",    "could",    "after",     "where",    "those",
    "world",    "state",    "under",    "great",     "house",    "water",
    "place",    "right",    "small",    "found",     "early",    "light",
    "people",   "should",   "between",  "through",   "because",  "before",
    "little",   "number",   "country",  "system",    "during",   "without",
    "however",  "against",  "general",  "company",   "within",   "public",
    "social",   "children", "history",  "present",   "several",  "possible",
    "important", "different", "political", "government", "national",
    "development", "information", "business", "therefore", "although",
    "education", "community", "knowledge", "character", "experience",
    "relationship", "particular", "individual", "understanding",
    "organization", "International", "responsibility", "characteristics",
    "Mississippi", "bookkeeper", "committee", "balloon",   "coffee",
    "street",   "letters",  "success",  "address",   "village",  "million",
    "London",   "America",  "English",  "Europe",    "Paris",    "John",
    "Mary",     "God",      "Mr",       "Dr",        "USA",      "UK",
    "said",     "made",     "back",     "well",      "even",     "just",
    "never",    "still",    "again",    "thought",   "around",   "himself",
    "something", "nothing", "already",  "together",  "sometimes", "usually",
    "brrr",     "hmm",      "zzz",      "aaa",       "Ooo",      "essee"};

// The first entries of common_words, of one to three letters.
constexpr std::size_t function_word_count = 46;

constexpr std::string_view syllables[] = {
    "ka", "ro", "ven", "tal", "mi", "sor", "de", "lin", "pra", "tu",
    "ber", "ning", "co", "stra", "el", "ou", "quis", "ta", "re", "ment",
    "ly", "ing", "ex", "ter", "no", "vi", "sha", "gle", "ant", "ob",
    "ri", "um", "pe", "dra", "mo", "ness", "fi", "lo", "chu", "wey"};

// Accented letters as UTF-8 bytes.
constexpr std::string_view accented[] = {
    "\xC3\xA9", "\xC3\xAF", "\xC3\xBC", "\xC3\xB1", "\xC3\xA5", "\xC3\x9F"};

std::string plain_word(random_numbers& random) {
  std::string word;
  if (random.chance(200)) {
    // Function words of one to three letters, frequent in any text.
    word = common_words[random.below(function_word_count)];
  } else if (random.chance(700)) {
    word = common_words[random.below(std::size(common_words))];
  } else {
    const std::size_t count = 1 + random.below(3);
    for (std::size_t i = 0; i < count; ++i)
      word += syllables[random.below(std::size(syllables))];
  }
  // Mixed case as in book and web lists: mostly lower case, some
  // capitalised, a few in capitals throughout.
  const std::size_t casing = random.below(100);
  if (casing < 15) {
    if (word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
  } else if (casing < 19) {
    for (char& c : word)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return word;
}

// A word that the filter rejects, or one at the edge of passing.
std::string odd_word(random_numbers& random) {
  std::string word = plain_word(random);
  switch (random.below(10)) {
    case 0:  // digits, alone or inside a word
      return random.chance(500) ? std::to_string(1800 + random.below(230))
                                : word + std::to_string(random.below(100));
    case 1:  // apostrophe
      return word + (random.chance(500) ? "'s" : "n't");
    case 2:  // hyphenated
      return word + "-" + plain_word(random);
    case 3: {  // an accented letter anywhere in the word
      const std::size_t cut = random.below(word.size() + 1);
      return word.substr(0, cut) +
             std::string(accented[random.below(std::size(accented))]) +
             word.substr(cut);
    }
    case 4: {  // too long: 27 letters or more
      while (word.size() < 27 + random.below(15)) word += plain_word(random);
      return word;
    }
    case 5: {  // exactly 26 letters, which passes
      while (word.size() < 26) word += plain_word(random);
      return word.substr(0, 26);
    }
    case 6: {  // a letter four or more times in a row, mixed case
      const char letter = static_cast<char>('a' + random.below(26));
      std::string run(4 + random.below(3), letter);
      if (random.chance(500)) run[1] = static_cast<char>(letter - 32);
      return word + run;
    }
    case 7:  // three in a row, which passes
      return word + std::string(3, word.back());
    case 8:  // punctuation
      return word + (random.chance(500) ? "." : ",");
    default:  // an empty word: two separators in a row
      return "";
  }
}

std::string make_line(random_numbers& random, int n) {
  const std::size_t kind = random.below(1000);
  int words = n;
  if (kind < 15) {
    words = n - 1;  // one separator short (none at all for bigrams)
  } else if (kind < 30) {
    words = n + 1;  // one separator too many
  } else if (kind < 32) {
    return "";  // empty line
  }
  // About one line in eight holds an odd word.
  const int odd_at = random.chance(120) ? static_cast<int>(random.below(
                                              static_cast<std::size_t>(words)))
                                        : -1;
  std::string line;
  for (int i = 0; i < words; ++i) {
    if (i > 0) line += '_';
    line += i == odd_at ? odd_word(random) : plain_word(random);
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s N SIZE_MB SEED OUT\n", argv[0]);
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const double size_mb = std::atof(argv[2]);
  const std::uint64_t seed = std::strtoull(argv[3], nullptr, 10);
  if (n < 1 || n > 4 || size_mb < 0) {
    std::fprintf(stderr, "generate_ngrams: N must be 1 to 4, SIZE_MB >= 0\n");
    return 2;
  }
  std::FILE* const out = std::fopen(argv[4], "wb");
  if (out == nullptr) {
    std::perror(argv[4]);
    return 1;
  }
  const auto target = static_cast<std::uint64_t>(size_mb * 1e6);
  random_numbers random(seed * 4 + static_cast<std::uint64_t>(n));
  std::string chunk;
  std::uint64_t written = 0;
  std::uint64_t lines = 0;
  while (written < target) {
    chunk.clear();
    while (chunk.size() < (1u << 20) && written + chunk.size() < target) {
      chunk += make_line(random, n);
      chunk += '\n';
      ++lines;
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) {
      std::perror(argv[4]);
      return 1;
    }
    written += chunk.size();
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[4]);
    return 1;
  }
  std::printf("%s: %llu bytes, %llu lines\n", argv[4],
              static_cast<unsigned long long>(written),
              static_cast<unsigned long long>(lines));
  return 0;
}
