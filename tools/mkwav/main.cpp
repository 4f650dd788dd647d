// mkwav OUTDIR DESCRIPTION
// Writes one 16-bit mono PCM file (22050 Hz) per description line:
//   NAME MS HZ [HZ...]     the tones one after the other, MS milliseconds each, with a soft start and end
// "#" starts a comment.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Samples per second. It sets both the length of a tone in wave() and the rate written in the file
// header, so the two agree.
constexpr int kRate = 22050;

// Low byte first, as RIFF files need. Shifting by hand gives the same bytes whatever the byte
// order of the machine.
void put16(std::vector<char> &out, uint16_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}

void put32(std::vector<char> &out, uint32_t v)
{
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

// Returns a whole WAV file in memory: the samples are made first, because the header in front of
// them holds their size.
std::vector<char> wave(int ms, const std::vector<double> &tones)
{
    const double pi = std::acos(-1.0);
    std::vector<int16_t> samples;
    // With ms at most 5000, as main checks, the product is at most 110250000 and fits an int. 100
    // ms give 2205 samples.
    const int n = kRate * ms / 1000;
    // An eighth of the tone at each end; at least 1, because it is a divisor below.
    const int fade = std::max(1, n / 8);
    for (double hz : tones)
        for (int i = 0; i < n; ++i) {
            // For 2205 samples fade is 275: the factor climbs from 0 at i = 0 to 1 at i = 275 and
            // is back at 0 at i = 2204. Each tone so begins and ends in silence, and neighbours
            // join without a click.
            const double env = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
            // The peak of 12000 stays well within the 16-bit range of 32767.
            samples.push_back(int16_t(std::lround(12000.0 * env * std::sin(2 * pi * hz * i / kRate))));
        }
    std::vector<char> out;
    const uint32_t data = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The bytes after this size field: 4 for WAVE, 24 for the format chunk and 8 for the data
    // chunk's head, then the samples.
    put32(out, 36 + data);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);          // PCM
    put16(out, 1);          // mono
    put32(out, kRate);
    put32(out, kRate * 2);  // bytes per second
    put16(out, 2);          // block
    put16(out, 16);         // bits
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, data);
    for (int16_t s : samples)
        put16(out, uint16_t(s));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkwav OUTDIR DESCRIPTION\n");
        return 2;
    }
    std::ifstream in(argv[2]);
    if (!in) {
        std::fprintf(stderr, "mkwav: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string line;
    int no = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a message is the line's place in the
        // file.
        ++no;
        const auto hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string name;
        int ms = 0;
        if (!(words >> name))
            continue;
        std::vector<double> tones;
        double hz = 0;
        if (!(words >> ms) || ms <= 0 || ms > 5000) {
            std::fprintf(stderr, "mkwav: %s:%d: bad length\n", argv[2], no);
            return 1;
        }
        while (words >> hz)
            tones.push_back(hz);
        if (tones.empty()) {
            std::fprintf(stderr, "mkwav: %s:%d: no tone\n", argv[2], no);
            return 1;
        }
        const std::vector<char> bytes = wave(ms, tones);
        const std::string path = std::string(argv[1]) + "/" + name + ".wav";
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // A failed open ends here as well, since writing to an unopened stream leaves it in the
        // failed state.
        if (!out) {
            std::fprintf(stderr, "mkwav: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
