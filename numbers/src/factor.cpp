#include <numbers/factor.h>

#include <io/text.h>

#include <algorithm>
#include <array>
#include <bit>

#include "montgomery.h"

namespace numbers {

using geom::Vector;

namespace {

using u64 = std::uint64_t;

// Odd primes below this bound are cast out by trial division; any cofactor left below its
// square is prime.
constexpr unsigned kTrialBound = 4096;

struct TrialPrime {
    u64 inverse;   // p^-1 mod 2^64
    u64 limit;     // (2^64 - 1) / p: n is a multiple of p exactly when n * inverse <= limit
    u64 square;    // p * p
    u64 p;
};

constexpr std::size_t countoddprimes() {
    std::array<bool, kTrialBound> composite{};
    std::size_t count = 0;
    for (unsigned i = 3; i < kTrialBound; i += 2) {
        if (composite[i]) continue;
        ++count;
        for (unsigned j = i * i; j < kTrialBound; j += 2 * i) composite[j] = true;
    }
    return count;
}

using TrialPrimes = std::array<TrialPrime, countoddprimes()>;

// The table is made when first used rather than stored in the program: its constants (four
// words for each odd prime below kTrialBound) would be most of the library's bytes in a
// WebAssembly download, and the sieve takes microseconds. (Not constexpr, so that the
// compiler does not store it after all.)
TrialPrimes maketrialprimes() {
    TrialPrimes table{};
    std::array<bool, kTrialBound> composite{};
    std::size_t k = 0;
    for (unsigned i = 3; i < kTrialBound; i += 2) {
        if (composite[i]) continue;
        for (unsigned j = i * i; j < kTrialBound; j += 2 * i) composite[j] = true;
        table[k++] = TrialPrime{montgomery::inverse(i), ~u64{0} / i, u64{i} * i, i};
    }
    return table;
}

const TrialPrimes& trialprimes() {
    static const TrialPrimes table = maketrialprimes();
    return table;
}

// Splitting strategy (tuned on semiprimes, products of three primes and random values).
constexpr int kRhoOnlyBits = 44;
constexpr unsigned kMaxCurves = 400;

// Miller-Rabin bases that decide primality exactly below 2^32 and below 2^64.
constexpr std::array<u64, 3> kBases32 = {2, 7, 61};
constexpr std::array<u64, 7> kBases64 = {2, 325, 9375, 28178, 450775, 9780504, 1795265022};

// Strong probable-prime test of odd n > 2 to every base of the set (bases that are multiples
// of n are skipped).
template <class Bases>
bool strongprobableprime(const montgomery::Modulus& m, const Bases& bases) {
    u64 n = m.n;
    u64 d = n - 1;
    int s = std::countr_zero(d);
    d >>= s;
    const u64 one = m.one;
    const u64 minusone = n - one;
    for (u64 a : bases) {
        a %= n;
        if (a == 0) continue;
        u64 x = m.pow(m.to(a), d);
        if (x == one || x == minusone) continue;
        bool witness = true;
        for (int i = 1; i < s; ++i) {
            x = m.mul(x, x);
            if (x == minusone) {
                witness = false;
                break;
            }
            if (x == one) break;
        }
        if (witness) return false;
    }
    return true;
}

// Primality of an odd n that has no prime factor below kTrialBound.
bool isprimeafterdivision(u64 n) {
    if (n < u64{kTrialBound} * kTrialBound) return n > 1;
    montgomery::Modulus m(n);
    if (n < (u64{1} << 32)) return strongprobableprime(m, kBases32);
    return strongprobableprime(m, kBases64);
}

// A proper divisor of an odd composite n with no prime factor below kTrialBound. Rho is the
// quicker way for small n (factors of up to about 22 bits); above that elliptic curves win,
// several times over for two 32-bit factors. Rho without a limit stays as the last resort,
// so a divisor is always found.
u64 finddivisor(u64 n) {
    if (n < (u64{1} << kRhoOnlyBits)) return montgomery::rhodivisor(n);
    if (u64 d = montgomery::ecmdivisor(n, kMaxCurves)) return d;
    return montgomery::rhodivisor(n);
}

// Appends the prime factors of an odd composite-or-prime n > 1 with no prime factor below
// kTrialBound, in no particular order.
void splitlarge(u64 n, std::vector<u64>& out) {
    if (isprimeafterdivision(n)) {
        out.push_back(n);
        return;
    }
    u64 d = finddivisor(n);
    splitlarge(d, out);
    splitlarge(n / d, out);
}

std::int32_t low32(u64 v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

u64 magnitude(std::int64_t n) { return n < 0 ? u64{0} - static_cast<u64>(n) : static_cast<u64>(n); }

}  // namespace

bool isprime64(u64 n) {
    if (n < 2) return false;
    if ((n & 1) == 0) return n == 2;
    for (const auto& t : trialprimes()) {
        if (t.square > n) return true;
        if (n * t.inverse <= t.limit) return n == t.p;
    }
    return isprimeafterdivision(n);
}

void primefactors64(u64 n, std::vector<u64>& out) {
    out.clear();
    if (n < 2) return;
    int twos = std::countr_zero(n);
    out.assign(static_cast<std::size_t>(twos), 2);
    n >>= twos;
    for (const auto& t : trialprimes()) {
        if (t.square > n) {
            if (n > 1) out.push_back(n);
            return;
        }
        while (n * t.inverse <= t.limit) {
            n *= t.inverse;
            out.push_back(t.p);
        }
    }
    if (n == 1) return;
    std::size_t large = out.size();
    splitlarge(n, out);
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(large), out.end());
}

std::vector<u64> primefactors64(u64 n) {
    std::vector<u64> out;
    primefactors64(n, out);
    return out;
}

std::vector<u64> divisors64(u64 n) {
    std::vector<u64> divisors;
    if (n == 0) return divisors;
    divisors.push_back(1);
    std::vector<u64> primes = primefactors64(n);
    for (std::size_t i = 0; i < primes.size();) {
        u64 p = primes[i];
        std::size_t e = 0;
        while (i < primes.size() && primes[i] == p) ++i, ++e;
        std::size_t base = divisors.size();
        u64 power = 1;
        for (std::size_t k = 0; k < e; ++k) {
            power *= p;
            for (std::size_t j = 0; j < base; ++j) divisors.push_back(divisors[j] * power);
        }
    }
    std::sort(divisors.begin(), divisors.end());
    return divisors;
}

io::List<Vector> factorpairs(std::int64_t n) {
    io::List<Vector> list;
    u64 m = magnitude(n);
    for (u64 d : divisors64(m)) list.append(Vector{low32(d), low32(m / d), 0});
    return list;
}

io::List<Vector> primefactors(std::int64_t n) {
    io::List<Vector> list;
    for (u64 p : primefactors64(magnitude(n))) list.append(Vector{low32(p), 0, 0});
    return list;
}

std::u16string factorstext(std::int64_t n) {
    std::u16string text;
    for (const Vector& v : primefactors(n)) {
        text += io::decimal(v.x);
        text += u'\n';
    }
    return text;
}

std::int64_t pickfactor(std::int64_t n) {
    u64 m = magnitude(n);
    u64 best = 0;
    for (u64 d : divisors64(m)) {
        if (d > m / d) break;
        best = d;
    }
    return static_cast<std::int64_t>(best);
}

}  // namespace numbers
