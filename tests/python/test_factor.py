"""tessavo.factor: the 64-bit routines against plain definitions and the CLI."""
import pytest

from tessavo import factor


def trial_primes(n):
    n, out, d = abs(n), [], 2
    while d * d <= n:
        while n % d == 0:
            out.append(d)
            n //= d
        d += 1
    return out + ([n] if n > 1 else [])


@pytest.mark.parametrize("n", [0, 1, 2, 12, 97, 360, -360, 2**31 - 1, 2**32 + 15, 600851475143])
def test_small_and_medium_values_match_the_definitions(n):
    assert factor.prime_factors(n) == (trial_primes(n) if n not in (0, 1) else [])
    m = abs(n)
    divisors = [d for d in range(1, m + 1) if m % d == 0] if m < 100000 else None
    if divisors is not None:
        assert factor.divisors(n) == divisors
        assert factor.factor_pairs(n) == [(d, m // d) for d in divisors]
    assert factor.is_prime(n) == (len(trial_primes(n)) == 1 and m > 1)


def test_full_64_bit_range():
    top = 2**64 - 1  # 3 * 5 * 17 * 257 * 641 * 65537 * 6700417
    assert factor.prime_factors(top) == [3, 5, 17, 257, 641, 65537, 6700417]
    assert factor.prime_factors(-top) == factor.prime_factors(top)
    big_prime = 18446744073709551557  # the largest prime below 2**64
    assert factor.is_prime(big_prime) and factor.prime_factors(big_prime) == [big_prime]
    semiprime = 4294967291 * 4294967279
    assert factor.prime_factors(semiprime) == [4294967279, 4294967291]
    assert factor.factor_pairs(semiprime) == [(1, semiprime), (4294967279, 4294967291), (4294967291, 4294967279), (semiprime, 1)]
    assert len(factor.divisors(2**63)) == 64
    assert factor.is_prime(2**61 - 1) and factor.prime_factors(2**61 - 1) == [2**61 - 1]


def test_prime_factors_equal_the_cli(cli):
    numbers = [12, 999999999989, 2**62 + 1, 2**64 - 1, 18446744073709551557, 1, 0]
    lines = cli("factor", *numbers).stdout.splitlines()
    for n, line in zip(numbers, lines, strict=True):
        head, _, tail = line.partition(":")
        assert int(head) == n
        assert factor.prime_factors(n) == [int(w) for w in tail.split()]


@pytest.mark.parametrize("bad,exc", [(2**64, ValueError), (-(2**64), ValueError), (10**30, ValueError),
                                     (1.0, TypeError), ("12", TypeError), (None, TypeError), (True, TypeError)])
def test_out_of_range_and_wrong_types(bad, exc):
    for fn in (factor.prime_factors, factor.divisors, factor.factor_pairs, factor.is_prime):
        with pytest.raises(exc, match="n"):
            fn(bad)
