// The multi-word unsigned integers under the decimal records, and the table
// of powers of ten. An integer is an array of 16-bit words, least
// significant first; a normalized one has no zero word at the top. No
// function writes past the capacity its caller gives.
#include <algorithm>
#include <cstring>

#include "keelson/objects/KSDecimal.h"
#include "keelson/os/KSScratchBuffer.h"

namespace {

constexpr uint32_t kBase = 65536;

constexpr KSDecimalPowerOf10 powerOf10(int n) {
  unsigned __int128 value = 1;
  for (int i = 0; i < n; i++) value *= 10;
  KSDecimalPowerOf10 p{};
  while (value) {
    p.words[p.length++] = uint16_t(value & 0xFFFF);
    value >>= 16;
  }
  return p;
}

// The length without zero words at the top.
uint16_t normalized(const uint16_t* words, uint16_t length) {
  while (length && words[length - 1] == 0) length--;
  return length;
}

}  // namespace

extern "C" {

constinit const KSDecimalPowerOf10 pow10[39] = {
#define P(n) powerOf10(n)
    P(0),  P(1),  P(2),  P(3),  P(4),  P(5),  P(6),  P(7),  P(8),  P(9),  P(10), P(11), P(12),
    P(13), P(14), P(15), P(16), P(17), P(18), P(19), P(20), P(21), P(22), P(23), P(24), P(25),
    P(26), P(27), P(28), P(29), P(30), P(31), P(32), P(33), P(34), P(35), P(36), P(37), P(38),
#undef P
};

int KSIntegerCopy(uint16_t* destination, uint16_t* length, const uint16_t* source, uint16_t sourceLength) {
  if (destination != source) memmove(destination, source, sourceLength * sizeof(uint16_t));
  *length = sourceLength;
  return KSCalculationNoError;
}

int KSIntegerCompare(const uint16_t* a, uint16_t aLength, const uint16_t* b, uint16_t bLength) {
  aLength = normalized(a, aLength);
  bLength = normalized(b, bLength);
  if (aLength != bLength) return aLength < bLength ? -1 : 1;
  for (uint16_t i = aLength; i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

int KSIntegerAdd(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, const uint16_t* b,
                 uint16_t bLength) {
  uint16_t capacity = *length, longer = std::max(aLength, bLength), i = 0;
  uint32_t carry = 0;
  for (; i < longer; i++) {
    uint32_t sum = carry + (i < aLength ? a[i] : 0u) + (i < bLength ? b[i] : 0u);
    if (i == capacity) {
      *length = i;
      return KSCalculationOverflow;
    }
    result[i] = uint16_t(sum);
    carry = sum >> 16;
  }
  if (carry) {
    if (i == capacity) {
      *length = i;
      return KSCalculationOverflow;
    }
    result[i++] = uint16_t(carry);
  }
  *length = i;
  return KSCalculationNoError;
}

int KSIntegerSubtract(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, const uint16_t* b,
                      uint16_t bLength) {
  uint16_t longer = std::max(aLength, bLength);
  int32_t borrow = 0;
  for (uint16_t i = 0; i < longer; i++) {
    int32_t difference = int32_t(i < aLength ? a[i] : 0) - int32_t(i < bLength ? b[i] : 0) - borrow;
    borrow = difference < 0;
    result[i] = uint16_t(difference + (borrow ? int32_t(kBase) : 0));
  }
  *length = normalized(result, longer);
  return borrow ? KSCalculationOverflow : KSCalculationNoError;
}

int KSIntegerMultiply(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, const uint16_t* b,
                      uint16_t bLength) {
  aLength = normalized(a, aLength);
  bLength = normalized(b, bLength);
  if (!aLength || !bLength) {
    *length = 0;
    return KSCalculationNoError;
  }
  uint32_t productLength = uint32_t(aLength) + bLength;
  // Built aside, so that the result may be either operand.
  ks::ScratchBuffer<uint16_t, 17> product(productLength);
  std::fill_n(product.data(), productLength, uint16_t(0));
  for (uint16_t i = 0; i < aLength; i++) {
    uint32_t carry = 0;
    for (uint16_t j = 0; j < bLength; j++) {
      uint32_t t = uint32_t(a[i]) * b[j] + product[i + j] + carry;
      product[i + j] = uint16_t(t);
      carry = t >> 16;
    }
    product[i + bLength] = uint16_t(carry);
  }
  uint16_t used = normalized(product.data(), uint16_t(std::min<uint32_t>(productLength, 0xFFFF)));
  if (used > *length) return KSCalculationOverflow;
  memcpy(result, product.data(), used * sizeof(uint16_t));
  *length = used;
  return KSCalculationNoError;
}

int KSIntegerAddShort(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, uint16_t n) {
  return KSIntegerAdd(result, length, a, aLength, &n, n ? 1 : 0);
}

int KSIntegerSubShort(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, uint16_t n) {
  int32_t borrow = n;
  for (uint16_t i = 0; i < aLength; i++) {
    int32_t difference = int32_t(a[i]) - borrow;
    borrow = difference < 0;
    result[i] = uint16_t(difference + (borrow ? int32_t(kBase) : 0));
  }
  *length = normalized(result, aLength);
  return borrow ? KSCalculationOverflow : KSCalculationNoError;
}

int KSIntegerMultiplyByShort(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, uint16_t n) {
  if (n == 0) {
    *length = 0;
    return KSCalculationNoError;
  }
  uint16_t capacity = *length, i = 0;
  uint32_t carry = 0;
  for (; i < aLength; i++) {
    if (i == capacity) {
      *length = i;
      return KSCalculationOverflow;
    }
    uint32_t t = uint32_t(a[i]) * n + carry;
    result[i] = uint16_t(t);
    carry = t >> 16;
  }
  if (carry) {
    if (i == capacity) {
      *length = i;
      return KSCalculationOverflow;
    }
    result[i++] = uint16_t(carry);
  }
  *length = i;
  return KSCalculationNoError;
}

int KSIntegerDivideByShort(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, uint16_t divisor,
                           uint16_t* remainder) {
  if (divisor == 0) {
    *length = 0;
    return KSCalculationDivideByZero;
  }
  uint32_t rest = 0;
  for (uint16_t i = aLength; i-- > 0;) {
    uint32_t dividend = rest * kBase + a[i];
    result[i] = uint16_t(dividend / divisor);
    rest = dividend % divisor;
  }
  if (remainder) *remainder = uint16_t(rest);
  *length = normalized(result, aLength);
  return KSCalculationNoError;
}

int KSIntegerDivide(uint16_t* quotient, uint16_t* length, const uint16_t* a, uint16_t aLength, const uint16_t* b,
                    uint16_t bLength) {
  // An unnormalized divisor would make the top word zero and the estimate
  // below a division by it.
  aLength = normalized(a, aLength);
  bLength = normalized(b, bLength);
  if (bLength == 0) return KSCalculationDivideByZero;
  if (KSIntegerCompare(a, aLength, b, bLength) < 0) {
    *length = 0;
    return KSCalculationNoError;
  }
  uint16_t capacity = *length;
  if (bLength == 1) {
    ks::ScratchBuffer<uint16_t, 17> q(aLength);
    uint16_t qLength = aLength, rest = 0;
    KSIntegerDivideByShort(q.data(), &qLength, a, aLength, b[0], &rest);
    if (qLength > capacity) return KSCalculationOverflow;
    memcpy(quotient, q.data(), qLength * sizeof(uint16_t));
    *length = qLength;
    return KSCalculationNoError;
  }

  // Long division in base 65536 on copies scaled so that b's top word is at
  // least half the base, which keeps each estimated quotient word at most
  // two above the true one.
  uint32_t factor = kBase / (uint32_t(b[bLength - 1]) + 1);
  ks::ScratchBuffer<uint16_t, 17> u(size_t(aLength) + 1), v(size_t(bLength) + 1);
  uint16_t uLength = uint16_t(aLength + 1), vLength = uint16_t(bLength + 1);
  KSIntegerMultiplyByShort(u.data(), &uLength, a, aLength, uint16_t(factor));
  if (uLength == aLength) u[aLength] = 0;
  KSIntegerMultiplyByShort(v.data(), &vLength, b, bLength, uint16_t(factor));
  v[bLength] = 0;

  uint16_t n = bLength, m = uint16_t(aLength - bLength);
  ks::ScratchBuffer<uint16_t, 17> q(size_t(m) + 1);
  uint32_t top = v[n - 1], second = v[n - 2];
  for (int j = m; j >= 0; j--) {
    // Two 16-bit words: the estimate's division is a 32-bit one.
    uint32_t numerator = uint32_t(u[j + n]) << 16 | u[j + n - 1];
    uint64_t estimate = numerator / top, rest = numerator % top;
    while (estimate >= kBase || estimate * second > rest * kBase + u[j + n - 2]) {
      estimate--;
      rest += top;
      if (rest >= kBase) break;
    }
    // u[j .. j+n] -= estimate * v
    int64_t borrow = 0;
    uint64_t carry = 0;
    for (uint16_t i = 0; i < n; i++) {
      uint64_t p = estimate * v[i] + carry;
      carry = p >> 16;
      int64_t t = int64_t(u[i + j]) - int64_t(p & 0xFFFF) - borrow;
      borrow = t < 0;
      u[i + j] = uint16_t(t + (borrow ? kBase : 0));
    }
    int64_t t = int64_t(u[j + n]) - int64_t(carry) - borrow;
    borrow = t < 0;
    u[j + n] = uint16_t(t);
    if (borrow) {
      estimate--;
      uint32_t c = 0;
      for (uint16_t i = 0; i < n; i++) {
        uint32_t s = uint32_t(u[i + j]) + v[i] + c;
        u[i + j] = uint16_t(s);
        c = s >> 16;
      }
      u[j + n] = uint16_t(u[j + n] + c);
    }
    q[j] = uint16_t(estimate);
  }
  uint16_t qLength = normalized(q.data(), uint16_t(m + 1));
  if (qLength > capacity) return KSCalculationOverflow;
  memcpy(quotient, q.data(), qLength * sizeof(uint16_t));
  *length = qLength;
  return KSCalculationNoError;
}

int KSIntegerMaxPowerOf10Multiplier(const uint16_t*, uint16_t length, uint16_t capacity) {
  if (capacity <= length) return 0;
  // 16 x log10(2): the decimal digits one word holds.
  return int((capacity - length) * 4.81647993);
}

int KSIntegerMultiplyByPowerOf10(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength,
                                 int16_t power) {
  uint16_t capacity = *length;
  if (aLength > capacity) return KSCalculationOverflow;
  KSIntegerCopy(result, length, a, aLength);
  if (power == 0) return KSCalculationNoError;
  int remaining = power > 0 ? power : -int(power);
  if (power > 0) {
    int fullSteps = (remaining - 1) / 38, last = remaining - 38 * fullSteps;
    if (*length && *length + 8 * fullSteps + pow10[last].length > capacity) return KSCalculationOverflow;
  }
  auto step = [&](int digits) {
    const KSDecimalPowerOf10& p = pow10[digits];
    uint16_t newLength = capacity;
    int error = power > 0 ? KSIntegerMultiply(result, &newLength, result, *length, p.words, p.length)
                          : KSIntegerDivide(result, &newLength, result, *length, p.words, p.length);
    if (!error) *length = newLength;
    return error;
  };
  for (; remaining > 38; remaining -= 38)
    if (int error = step(38)) return error;
  return step(remaining);
}

}  // extern "C"
