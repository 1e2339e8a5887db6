/*
 * Wraps an ordinary integer in a short-lived std::atomic_ref for each operation, so nothing but
 * the integer itself is stored. The functions differ mainly in what they return: nothing or a
 * constant true, the value before the change, or the value after it. Most map to one atomic_ref
 * member, and the after-the-change forms rebuild their result from the old value that member
 * returns. NAND has no such member and goes through the compare-exchange loop in Update.
 */
#pragma once

// Sequentially consistent operations on a plain 64-bit integer in memory, so
// that records shared with other code can keep an ordinary int64_t field.
// The pointer must be 8-byte aligned.

#include <atomic>
#include <cstdint>

namespace zev_atomic_detail {

// Passing no memory order to the members of this view is what gives sequential consistency. While
// one thread works through such a view, others must also use atomic access; a plain read or write
// at the same time is a data race.
inline std::atomic_ref<int64_t> Ref(int64_t* p) { return std::atomic_ref<int64_t>(*p); }

// Applies op to the value in one compare-exchange loop; gives {old, new}.
template <typename Op>
inline void Update(int64_t* p, Op op, int64_t* oldOut, int64_t* newOut)
{
    // A failed exchange writes the value it found into expected, so the loop recomputes desired
    // without another load. The weak form may also fail without a change, which costs one more
    // round. Because op can run several times, it must depend only on its argument and have no
    // side effects.
    auto ref = Ref(p);
    int64_t expected = ref.load();
    int64_t desired = op(expected);
    while (!ref.compare_exchange_weak(expected, desired))
        desired = op(expected);
    // After the successful exchange, expected still holds the value that was replaced and desired
    // the one stored, so the pair belongs to the same change.
    if (oldOut)
        *oldOut = expected;
    if (newOut)
        *newOut = desired;
}

// The complement covers all 64 bits: value 6 with mask 3 gives ~2, which is -3.
inline int64_t Nand(int64_t value, int64_t mask) { return ~(value & mask); }

// Wraps like the atomic itself instead of overflowing.
inline int64_t WrapAdd(int64_t a, int64_t b)
{
    // Signed overflow would be undefined, while unsigned arithmetic wraps: INT64_MAX plus 1 comes
    // out as INT64_MIN, matching what fetch_add stores.
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSub(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

}  // namespace zev_atomic_detail

inline int64_t ZevAtomicLoad(int64_t* p) { return zev_atomic_detail::Ref(p).load(); }
inline void ZevAtomicStore(int64_t* p, int64_t value) { zev_atomic_detail::Ref(p).store(value); }

inline void ZevAtomicIncrement(int64_t* p) { zev_atomic_detail::Ref(p).fetch_add(1); }
inline void ZevAtomicDecrement(int64_t* p) { zev_atomic_detail::Ref(p).fetch_sub(1); }

// The true returned by this group is constant and says nothing about whether the value changed.
inline bool ZevAtomicAdd(int64_t* p, int64_t n) { zev_atomic_detail::Ref(p).fetch_add(n); return true; }
inline bool ZevAtomicSubtract(int64_t* p, int64_t n) { zev_atomic_detail::Ref(p).fetch_sub(n); return true; }
inline bool ZevAtomicAnd(int64_t* p, int64_t m) { zev_atomic_detail::Ref(p).fetch_and(m); return true; }
inline bool ZevAtomicOr(int64_t* p, int64_t m) { zev_atomic_detail::Ref(p).fetch_or(m); return true; }
inline bool ZevAtomicXor(int64_t* p, int64_t m) { zev_atomic_detail::Ref(p).fetch_xor(m); return true; }
inline bool ZevAtomicNand(int64_t* p, int64_t m)
{
    zev_atomic_detail::Update(p, [m](int64_t v) { return zev_atomic_detail::Nand(v, m); }, nullptr, nullptr);
    return true;
}

// True when the value equalled expected and desired was stored.
inline bool ZevAtomicCompareExchange(int64_t* p, int64_t expected, int64_t desired)
{
    // The strong form does not fail spuriously, so false means the value differed. The value found
    // goes into the by-value parameter and is not passed back; a caller that retries has to load
    // again.
    return zev_atomic_detail::Ref(p).compare_exchange_strong(expected, desired);
}

inline int64_t ZevAtomicExchange(int64_t* p, int64_t v) { return zev_atomic_detail::Ref(p).exchange(v); }
// A result of 0 tells the caller that its own call turned 0 into 1, so the integer can serve as a
// flag that one thread claims.
inline int64_t ZevAtomicExchangeOne(int64_t* p) { return zev_atomic_detail::Ref(p).exchange(1); }

// Fetch-then-operate: the value before the change.
inline int64_t ZevAtomicFetchIncrement(int64_t* p) { return zev_atomic_detail::Ref(p).fetch_add(1); }
// Taking a count from 1 to 0 returns 1 here, but 0 from ZevAtomicDecrementFetch.
inline int64_t ZevAtomicFetchDecrement(int64_t* p) { return zev_atomic_detail::Ref(p).fetch_sub(1); }
inline int64_t ZevAtomicFetchAdd(int64_t* p, int64_t n) { return zev_atomic_detail::Ref(p).fetch_add(n); }
inline int64_t ZevAtomicFetchSubtract(int64_t* p, int64_t n) { return zev_atomic_detail::Ref(p).fetch_sub(n); }
inline int64_t ZevAtomicFetchOr(int64_t* p, int64_t m) { return zev_atomic_detail::Ref(p).fetch_or(m); }
inline int64_t ZevAtomicFetchAnd(int64_t* p, int64_t m) { return zev_atomic_detail::Ref(p).fetch_and(m); }
inline int64_t ZevAtomicFetchXor(int64_t* p, int64_t m) { return zev_atomic_detail::Ref(p).fetch_xor(m); }
inline int64_t ZevAtomicFetchNand(int64_t* p, int64_t m)
{
    int64_t old = 0;
    zev_atomic_detail::Update(p, [m](int64_t v) { return zev_atomic_detail::Nand(v, m); }, &old, nullptr);
    return old;
}

// Operate-then-fetch: the value after the change.
inline int64_t ZevAtomicIncrementFetch(int64_t* p) { return zev_atomic_detail::WrapAdd(zev_atomic_detail::Ref(p).fetch_add(1), 1); }
// Computed from the returned old value instead of a second load, which could already show another
// thread's change. From 5, fetch_sub returns 5 and the result is 4.
inline int64_t ZevAtomicDecrementFetch(int64_t* p) { return zev_atomic_detail::WrapSub(zev_atomic_detail::Ref(p).fetch_sub(1), 1); }
inline int64_t ZevAtomicAddFetch(int64_t* p, int64_t n) { return zev_atomic_detail::WrapAdd(zev_atomic_detail::Ref(p).fetch_add(n), n); }
inline int64_t ZevAtomicSubtractFetch(int64_t* p, int64_t n) { return zev_atomic_detail::WrapSub(zev_atomic_detail::Ref(p).fetch_sub(n), n); }
// Applying the mask again to the old value gives exactly what was stored: old 4 with mask 1 gives
// 5.
inline int64_t ZevAtomicOrFetch(int64_t* p, int64_t m) { return zev_atomic_detail::Ref(p).fetch_or(m) | m; }
inline int64_t ZevAtomicAndFetch(int64_t* p, int64_t m) { return zev_atomic_detail::Ref(p).fetch_and(m) & m; }
inline int64_t ZevAtomicXorFetch(int64_t* p, int64_t m) { return zev_atomic_detail::Ref(p).fetch_xor(m) ^ m; }
inline int64_t ZevAtomicNandFetch(int64_t* p, int64_t m)
{
    // Filled from the desired value of the round that succeeded, not from a later read.
    int64_t result = 0;
    zev_atomic_detail::Update(p, [m](int64_t v) { return zev_atomic_detail::Nand(v, m); }, nullptr, &result);
    return result;
}
