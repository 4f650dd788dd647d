// kpxlsread FILE: reads an .xls workbook with freexl and writes its cells to standard output, for the
// workbook reader, which runs it as a process of its own: freexl reads damaged files outside its
// buffers, and whatever it does to this process ends here. Output (native byte order):
//   "KPXL1\n", then records: 'S' name-length name rows cols (u32, bytes, u32, u32) for each sheet;
//   'C' row col type (u32, u16, u8) and the value (i32, f64, or u32 length and UTF-8 bytes) for each
//   cell; 'P' a workbook protected by a password; 'X' code (u32) for a damaged workbook; 'Z' the end.
#include <freexl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

void put(const void *p, size_t n) { std::fwrite(p, 1, n, stdout); }
void putU8(uint8_t v) { put(&v, 1); }
void putU16(uint16_t v) { put(&v, 2); }
void putU32(uint32_t v) { put(&v, 4); }
void putText(const char *s)
{
    const uint32_t n = s ? uint32_t(std::strlen(s)) : 0;
    putU32(n);
    if (n)
        put(s, n);
}
int damaged(const void *h, uint32_t code)
{
    if (h)
        freexl_close(h);
    putU8('X');
    putU32(code);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    put("KPXL1\n", 6);
    const void *h = nullptr;
    if (freexl_open(argv[1], &h) != FREEXL_OK)
        return damaged(nullptr, 1);   // a failed open leaves nothing to close
    unsigned password = 0, count = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED) {
        freexl_close(h);
        putU8('P');
        std::fflush(stdout);
        return 0;
    }
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return damaged(h, 2);
    for (unsigned i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(h, uint16_t(i), &name) != FREEXL_OK
            || freexl_select_active_worksheet(h, uint16_t(i)) != FREEXL_OK)
            return damaged(h, 3);
        unsigned rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK)
            return damaged(h, 4);
        putU8('S');
        putText(name);
        putU32(rows);
        putU32(cols);
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, uint16_t(c), &v) != FREEXL_OK)
                    break;
                putU8('C');
                putU32(r);
                putU16(uint16_t(c));
                putU8(v.type);
                switch (v.type) {
                case FREEXL_CELL_INT: {
                    const int32_t n = v.value.int_value;
                    put(&n, 4);
                    break;
                }
                case FREEXL_CELL_DOUBLE:
                    put(&v.value.double_value, 8);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    putText(v.value.text_value);
                    break;
                default:
                    break;
                }
            }
        }
    }
    freexl_close(h);
    putU8('Z');
    return std::fflush(stdout) == 0 ? 0 : 1;
}
