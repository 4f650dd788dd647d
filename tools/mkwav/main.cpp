// mkwav OUTDIR NAME=FREQ[+FREQ…]/MS …: one OUTDIR/NAME.wav per argument, its tones one after the
// other (each MS long, 40 ms of silence between), 16-bit mono PCM at 16 kHz, faded in and out.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 16000;

void put16(std::string &b, uint16_t v)
{
    b += char(v & 0xff);
    b += char(v >> 8);
}

void put32(std::string &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b += char((v >> (8 * i)) & 0xff);
}

bool writeWav(const std::string &path, const std::vector<int16_t> &samples)
{
    std::string b = "RIFF";
    const uint32_t data = uint32_t(samples.size() * 2);
    put32(b, 36 + data);
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1);   // PCM
    put16(b, 1);   // mono
    put32(b, kRate);
    put32(b, kRate * 2);
    put16(b, 2);
    put16(b, 16);
    b += "data";
    put32(b, data);
    for (int16_t s : samples)
        put16(b, uint16_t(s));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(b.data(), std::streamsize(b.size()));
    return bool(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkwav OUTDIR NAME=FREQ[+FREQ...]/MS ...\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (int a = 2; a < argc; ++a) {
        const std::string arg = argv[a];
        const size_t eq = arg.find('='), slash = arg.find('/');
        if (eq == std::string::npos || slash == std::string::npos || slash < eq) {
            std::fprintf(stderr, "mkwav: bad tone %s\n", arg.c_str());
            return 2;
        }
        const std::string name = arg.substr(0, eq);
        const int ms = std::stoi(arg.substr(slash + 1));
        std::vector<int> freqs;
        for (size_t p = eq + 1; p < slash;) {
            size_t q = arg.find('+', p);
            if (q == std::string::npos || q > slash)
                q = slash;
            freqs.push_back(std::stoi(arg.substr(p, q - p)));
            p = q + 1;
        }
        std::vector<int16_t> s;
        const int n = kRate * ms / 1000, fade = kRate / 200;
        for (size_t t = 0; t < freqs.size(); ++t) {
            if (t)
                s.insert(s.end(), size_t(kRate * 40 / 1000), 0);
            for (int i = 0; i < n; ++i) {
                double env = 1.0;
                if (i < fade)
                    env = double(i) / fade;
                else if (n - i < fade)
                    env = double(n - i) / fade;
                s.push_back(int16_t(12000.0 * env * std::sin(2 * M_PI * freqs[t] * i / kRate)));
            }
        }
        if (!writeWav(dir + "/" + name + ".wav", s)) {
            std::fprintf(stderr, "mkwav: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
