// Writes the page script's pinyin tables (core/forms/pagetext/pinyin_table.js) from the Unihan
// readings: strCNFirstPY, the initial of each character U+4E00..U+9FA5 (its first kMandarin
// reading), and oMultiDiff, the characters whose readings (kMandarin, kHanyuPinyin, kXHC1983)
// begin with different letters, keyed by decimal code, with the letters in order (at most three).
// A few entries are fixed as the pages have always had them.
// Usage: mkspell <Unihan_Readings.txt> <output.js>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kFirst = 0x4E00;
constexpr int kCount = 20902;   // up to U+9FA5

// The upper-case base letter a reading begins with, 0 when none.
char initialOf(const std::string &reading)
{
    UErrorCode st = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(st);
    if (U_FAILURE(st))
        return 0;
    const icu::UnicodeString s = nfd->normalize(icu::UnicodeString::fromUTF8(reading), st);
    if (U_FAILURE(st) || s.isEmpty())
        return 0;
    const UChar c = s.charAt(0);
    if (c >= 'a' && c <= 'z')
        return char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z')
        return char(c);
    return 0;
}

std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// The readings of one field value in their order.
std::vector<std::string> readings(const std::string &field, const std::string &value)
{
    std::vector<std::string> out;
    for (const std::string &item : split(value, ' ')) {
        if (field == "kMandarin") {
            out.push_back(item);
            continue;
        }
        const size_t colon = item.find(':');
        if (colon == std::string::npos)
            continue;
        for (const std::string &r : split(item.substr(colon + 1), ','))
            out.push_back(r);
    }
    return out;
}

struct Char
{
    std::vector<std::string> mandarin, hanyu, xhc;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkspell <Unihan_Readings.txt> <output.js>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "mkspell: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Char> chars(kCount);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || line[0] != 'U' || line[1] != '+')
            continue;
        const std::vector<std::string> parts = split(line, '\t');
        if (parts.size() < 3)
            continue;
        const int code = int(std::stol(parts[0].substr(2), nullptr, 16));
        if (code < kFirst || code >= kFirst + kCount)
            continue;
        Char &c = chars[size_t(code - kFirst)];
        if (parts[1] == "kMandarin")
            c.mandarin = readings(parts[1], parts[2]);
        else if (parts[1] == "kHanyuPinyin")
            c.hanyu = readings(parts[1], parts[2]);
        else if (parts[1] == "kXHC1983")
            c.xhc = readings(parts[1], parts[2]);
    }

    std::string table(size_t(kCount), 'Z');
    std::map<int, std::string> multi;
    int without = 0;
    for (int i = 0; i < kCount; ++i) {
        const Char &c = chars[size_t(i)];
        std::string letters;
        for (const auto *list : {&c.mandarin, &c.hanyu, &c.xhc})
            for (const std::string &r : *list) {
                const char l = initialOf(r);
                if (l && letters.find(l) == std::string::npos)
                    letters += l;
            }
        char first = c.mandarin.empty() ? 0 : initialOf(c.mandarin.front());
        if (!first && !letters.empty())
            first = letters.front();
        if (first)
            table[size_t(i)] = first;
        else
            ++without;
        if (letters.size() > 1)
            multi[kFirst + i] = letters.substr(0, 3);
    }
    // The entries the pages have always had.
    table.replace(0, 5, "YDYQS");
    table[7] = 'W';
    multi[19969] = "DZ";
    multi[19975] = "WM";
    multi[40863] = "QJG";

    std::ostringstream out;
    out << "// Pinyin initials: strCNFirstPY holds the initial of each character from U+4E00 (index 0) to U+9FA5;\n"
        << "// oMultiDiff the initials of all readings of characters with several, by decimal code.\n"
        << "// Written by tools/mkpinyin/mkspell from the Unihan readings; do not edit.\n";
    out << "var strCNFirstPY = \"" << table << "\";\n";
    out << "var oMultiDiff = {";
    bool firstEntry = true;
    int n = 0;
    for (const auto &[code, letters] : multi) {
        if (!firstEntry)
            out << ',';
        if (n % 10 == 0)
            out << "\n";
        out << '"' << code << "\":\"" << letters << '"';
        firstEntry = false;
        ++n;
    }
    out << "\n};\n";
    std::ofstream f(argv[2], std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "mkspell: cannot write %s\n", argv[2]);
        return 1;
    }
    f << out.str();
    std::fprintf(stderr, "mkspell: %d characters without a reading, %zu with several initials\n", without, multi.size());
    return f ? 0 : 1;
}
