// The quick exact conversion of the plain decimals that distance files are made of.
#pragma once

namespace kauri {

namespace detail {

// The scan of ParsePlainDecimal, with the value formed or not.
template <bool Convert>
inline const char* PlainDecimal(const char* first, const char* last, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15};
  const char* p = first;
  bool negative = false;
  if (p != last && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  long long digits = 0;
  int count = 0, fraction = 0;
  const char* start = p;
  while (p != last && *p >= '0' && *p <= '9') {
    if constexpr (Convert) digits = digits * 10 + (*p - '0');
    ++p;
    if (++count > 15) return nullptr;
  }
  const bool whole = p != start;
  if (p != last && *p == '.') {
    ++p;
    const char* fractionStart = p;
    while (p != last && *p >= '0' && *p <= '9') {
      if constexpr (Convert) digits = digits * 10 + (*p - '0');
      ++p;
      if (++count > 15) return nullptr;
    }
    fraction = static_cast<int>(p - fractionStart);
  }
  if (count == 0) return nullptr;
  if (p != last && (*p == 'e' || *p == 'E' || *p == '.')) return nullptr;
  // "0x..." is a hexadecimal number to strtod.
  if (whole && fraction == 0 && p != last && (*p == 'x' || *p == 'X') && p - start == 1 && *start == '0') {
    return nullptr;
  }
  if constexpr (Convert) {
    const double v = static_cast<double>(digits) / kPowers[fraction];
    value = negative ? -v : v;
  } else {
    (void)negative;
    (void)value;
  }
  return p;
}

}  // namespace detail

// Reads [-+]digits[.digits] with at most 15 digits in all from [first, last) and returns the
// end of the number, or nullptr when the text there is not such a number or may continue as one
// the full conversion reads differently (an exponent, a hexadecimal prefix, more digits). The
// value is the quotient of two doubles that hold the digits and the power of ten exactly, so it
// is the correctly rounded value that strtod and std::from_chars give.
inline const char* ParsePlainDecimal(const char* first, const char* last, double& value) {
  return detail::PlainDecimal<true>(first, last, value);
}

// The end of the number ParsePlainDecimal would read at `first`, or nullptr, without its value
// (such a number is always a finite double).
inline const char* SkipPlainDecimal(const char* first, const char* last) {
  double unused = 0.0;
  return detail::PlainDecimal<false>(first, last, unused);
}

}  // namespace kauri
