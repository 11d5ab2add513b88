/*
 * Builds a bsdiff 4 patch that turns an old file into a new one. The old file is mapped and
 * suffix-sorted, then one pass over the new file finds regions resembling old ones. Each region
 * adds a 24-byte control record, the bytewise differences and the bytes found nowhere useful to
 * three separate buffers. These buffers are compressed on their own and written behind a 32-byte
 * header, in the order control, diff, extra, which the patcher relies on.
 */
#include "platform/patch/PatchFiles.h"
#include "platform/patch/PatchTools.h"

#include <bzlib.h>
#include <divsufsort.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace Platform {

using PatchDetail::MappedFile;
using PatchDetail::OutputFile;

namespace {

// Writes a sign-magnitude number, low byte first, not two's complement: -5 becomes 05, six zero
// bytes, then 80. OffIn in the patcher reads this same form.
void OffOut(int64_t x, uint8_t* b)
{
    uint64_t y = x < 0 ? static_cast<uint64_t>(-x) : static_cast<uint64_t>(x);
    for (int i = 0; i < 8; ++i) {
        b[i] = static_cast<uint8_t>(y & 0xff);
        y >>= 8;
    }
    if (x < 0)
        b[7] |= 0x80;
}

int64_t MatchLen(const uint8_t* a, int64_t aSize, const uint8_t* b, int64_t bSize)
{
    int64_t n = std::min(aSize, bSize);
    int64_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Binary search of the suffix array for the longest match of `target` in the old file.
// I[0] is the empty suffix (position oldSize), so I has oldSize + 1 entries.
int64_t Search(const saidx_t* I, const uint8_t* old, int64_t oldSize, const uint8_t* target, int64_t targetSize,
               int64_t st, int64_t en, int64_t& pos)
{
    // Narrows the range until st and en are neighbours in sorted order; the target sorts between
    // them, so both are then measured and the longer match wins. With an empty old file st and en
    // are both 0 and the answer is length 0.
    while (en - st >= 2) {
        int64_t x = st + (en - st) / 2;
        size_t n = static_cast<size_t>(std::min<int64_t>(oldSize - I[x], targetSize));
        if (std::memcmp(old + I[x], target, n) < 0)
            st = x;
        else
            en = x;
    }
    int64_t x = MatchLen(old + I[st], oldSize - I[st], target, targetSize);
    int64_t y = MatchLen(old + I[en], oldSize - I[en], target, targetSize);
    if (x > y) {
        pos = I[st];
        return x;
    }
    pos = I[en];
    return y;
}

// bzip2 (level 9, as the classic tool) of a whole block into memory.
bool Compress(const std::vector<uint8_t>& data, std::vector<uint8_t>& out, std::string& error)
{
    bz_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    if (BZ2_bzCompressInit(&strm, 9, 0, 0) != BZ_OK) {
        error = "cannot start the bzip2 encoder";
        return false;
    }
    out.resize(data.size() / 4 + 4096);
    size_t produced = 0;
    size_t consumed = 0;
    int rc = BZ_RUN_OK;
    for (;;) {
        // Keeps at least 4096 bytes of room, so each encoder call can make progress; a call that
        // can neither read nor write is reported as an error.
        if (out.size() - produced < 4096)
            out.resize(out.size() * 2);
        // The stream's counters are 32-bit, so input and output are handed over in pieces of at
        // most 1 GiB.
        size_t feed = std::min<size_t>(data.size() - consumed, 1u << 30);
        strm.next_in = const_cast<char*>(reinterpret_cast<const char*>(data.data() + consumed));
        strm.avail_in = static_cast<unsigned>(feed);
        size_t room = std::min<size_t>(out.size() - produced, 1u << 30);
        strm.next_out = reinterpret_cast<char*>(out.data() + produced);
        strm.avail_out = static_cast<unsigned>(room);
        // Once finishing has begun, bzip2 demands the same action and exactly the input it left
        // unread. Both hold here, because consumed advances only by what was taken. Empty data
        // finishes at once and still gives a valid stream.
        bool last = consumed + feed == data.size();
        rc = BZ2_bzCompress(&strm, last ? BZ_FINISH : BZ_RUN);
        consumed += feed - strm.avail_in;
        produced += room - strm.avail_out;
        if (rc == BZ_STREAM_END)
            break;
        if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK) {
            BZ2_bzCompressEnd(&strm);
            error = "bzip2 compression failed (error " + std::to_string(rc) + ")";
            return false;
        }
    }
    BZ2_bzCompressEnd(&strm);
    out.resize(produced);
    return true;
}

} // namespace

// Returns an empty string on success, otherwise a message. An empty new file skips the scan and
// gives a patch with three empty streams.
std::string bsdiff(const std::string& oldfile, const std::string& newfile, const std::string& patchfile)
try {
    std::string error;
    MappedFile oldMap;
    MappedFile newMap;
    if (!oldMap.Open(oldfile, "old file", error) || !newMap.Open(newfile, "new file", error))
        return error;
    const int64_t oldsize = static_cast<int64_t>(oldMap.Size());
    const int64_t newsize = static_cast<int64_t>(newMap.Size());
    // Positions in the old file are stored as saidx_t, so its size must fit that type.
    if (oldsize >= std::numeric_limits<saidx_t>::max())
        return "the old file is too large for bsdiff (2 GiB and more)";
    const uint8_t* old = oldMap.Data();
    const uint8_t* now = newMap.Data();

    // divsufsort orders only the non-empty suffixes, so its result starts at I[1] and the empty
    // suffix, which sorts first, is set by hand.
    std::vector<saidx_t> I(static_cast<size_t>(oldsize) + 1);
    I[0] = static_cast<saidx_t>(oldsize);
    if (oldsize > 0 && divsufsort(old, I.data() + 1, static_cast<saidx_t>(oldsize)) != 0)
        return "suffix sorting of the old file failed";

    std::vector<uint8_t> ctrl;
    std::vector<uint8_t> db;
    std::vector<uint8_t> eb;
    db.reserve(static_cast<size_t>(newsize));
    eb.reserve(static_cast<size_t>(newsize / 8));

    // The classic bsdiff scan: find approximate matches (exact match extended while at least
    // half the bytes agree), emitting each as diff bytes plus the unmatched rest as extra bytes.
    int64_t scan = 0, len = 0, pos = 0;
    int64_t lastscan = 0, lastpos = 0, lastoffset = 0;
    while (scan < newsize) {
        int64_t oldscore = 0;
        // Skips the match found last time. oldscore counts how many bytes of the current match
        // would also agree under the previous alignment, lastoffset; scsc marks how far that count
        // has got, so no byte is counted twice.
        int64_t scsc = scan += len;
        for (; scan < newsize; ++scan) {
            len = Search(I.data(), old, oldsize, now + scan, newsize - scan, 0, oldsize, pos);
            for (; scsc < scan + len; ++scsc)
                if (scsc + lastoffset < oldsize && old[scsc + lastoffset] == now[scsc])
                    ++oldscore;
            // Stops when the old alignment does just as well, or when the new one beats it by more
            // than 8 bytes. With len 20, an oldscore of 11 stops the scan, while 12 lets it go on.
            if ((len == oldscore && len != 0) || len > oldscore + 8)
                break;
            if (scan + lastoffset < oldsize && old[scan + lastoffset] == now[scan])
                --oldscore;
        }
        // An equally good old alignment needs no new record, so the scan just moves on. Reaching
        // the end of the new file forces a record, or its tail would be lost.
        if (len != oldscore || scan == newsize) {
            int64_t s = 0, Sf = 0, lenf = 0;
            for (int64_t i = 0; lastscan + i < scan && lastpos + i < oldsize;) {
                if (old[lastpos + i] == now[lastscan + i])
                    ++s;
                ++i;
                // Keeps the length with the best surplus of matching over differing bytes: 3
                // matches in 4 bytes score 2, and a further mismatch scores 1 and is not taken.
                if (s * 2 - i > Sf * 2 - lenf) {
                    Sf = s;
                    lenf = i;
                }
            }
            // Extends the new match backwards by the same score. At the end of the file there is
            // no next match to extend, so lenb stays 0.
            int64_t lenb = 0;
            if (scan < newsize) {
                int64_t sb = 0, Sb = 0;
                for (int64_t i = 1; scan >= lastscan + i && pos >= i; ++i) {
                    if (old[pos - i] == now[scan - i])
                        ++sb;
                    if (sb * 2 - i > Sb * 2 - lenb) {
                        Sb = sb;
                        lenb = i;
                    }
                }
            }
            // The two extensions may claim the same new bytes. The split goes where the forward
            // side gains most: with overlap 5 and lens 2, lenf loses 3 and lenb loses 2, so they
            // meet exactly and extraLen is 0.
            if (lastscan + lenf > scan - lenb) {
                int64_t overlap = (lastscan + lenf) - (scan - lenb);
                int64_t so = 0, Ss = 0, lens = 0;
                for (int64_t i = 0; i < overlap; ++i) {
                    if (now[lastscan + lenf - overlap + i] == old[lastpos + lenf - overlap + i])
                        ++so;
                    if (now[scan - lenb + i] == old[pos - lenb + i])
                        --so;
                    if (so > Ss) {
                        Ss = so;
                        lens = i + 1;
                    }
                }
                lenf += lens - overlap;
                lenb -= lens;
            }
            // Differences wrap modulo 256: new 3 minus old 5 is stored as 254, and adding 5 gives
            // 3 again.
            for (int64_t i = 0; i < lenf; ++i)
                db.push_back(static_cast<uint8_t>(now[lastscan + i] - old[lastpos + i]));
            const int64_t extraLen = (scan - lenb) - (lastscan + lenf);
            eb.insert(eb.end(), now + lastscan + lenf, now + lastscan + lenf + extraLen);

            uint8_t triple[24];
            OffOut(lenf, triple);
            OffOut(extraLen, triple + 8);
            // The jump counts from where the patcher stands after adding lenf bytes. With lastpos
            // 100, lenf 50 and the next region at 400, it is 250; it may be negative.
            OffOut((pos - lenb) - (lastpos + lenf), triple + 16);
            ctrl.insert(ctrl.end(), triple, triple + 24);

            lastscan = scan - lenb;
            lastpos = pos - lenb;
            lastoffset = pos - scan;
        }
    }
    // Frees the suffix array, the largest buffer for most inputs, before the encoders allocate
    // theirs.
    I.clear();
    I.shrink_to_fit();

    // The three blocks are independent: compress them side by side.
    std::vector<uint8_t> zCtrl, zDiff, zExtra;
    std::string errCtrl, errDiff, errExtra;
    bool okCtrl = false, okDiff = false, okExtra = false;
    {
        std::thread diffThread([&] { okDiff = Compress(db, zDiff, errDiff); });
        std::thread extraThread([&] { okExtra = Compress(eb, zExtra, errExtra); });
        okCtrl = Compress(ctrl, zCtrl, errCtrl);
        diffThread.join();
        extraThread.join();
    }
    if (!okCtrl || !okDiff || !okExtra)
        return !okCtrl ? errCtrl : !okDiff ? errDiff : errExtra;

    // The magic is followed by the compressed control and diff sizes and the plain new size. The
    // extra block needs no size, as it runs to the end of the file.
    uint8_t header[32];
    std::memcpy(header, "BSDIFF40", 8);
    OffOut(static_cast<int64_t>(zCtrl.size()), header + 8);
    OffOut(static_cast<int64_t>(zDiff.size()), header + 16);
    OffOut(newsize, header + 24);

    OutputFile out;
    if (!out.Open(patchfile, error) || !out.Write(header, sizeof(header), error)
        || !out.Write(zCtrl.data(), zCtrl.size(), error) || !out.Write(zDiff.data(), zDiff.size(), error)
        || !out.Write(zExtra.data(), zExtra.size(), error) || !out.Commit(error))
        return error;
    return {};
} catch (const std::exception& e) {
    return std::string("cannot make the patch: ") + e.what();
}

} // namespace Platform
