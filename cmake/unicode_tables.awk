# Makes the character tables of engine/characters.cpp from the Unicode Character Database
# (Debian's unicode-data): the letters (General_Category L*), the lowercase letters (Ll), and
# the characters that join without a space (Han, Hiragana and Katakana by script or script
# extension, and punctuation that East Asian Width makes wide or full-width). Each table is a
# list of ranges, first and last, in order.
# Usage: awk -f unicode_tables.awk UnicodeData.txt Scripts.txt ScriptExtensions.txt \
#          EastAsianWidth.txt > unicode_tables.inc
# A hexadecimal number (mawk, Debian's awk, has no strtonum).
function hex(text,    i, value) {
  value = 0
  text = toupper(text)
  for (i = 1; i <= length(text); ++i) value = value * 16 + index("0123456789ABCDEF", substr(text, i, 1)) - 1
  return value
}
function mark(set, first, last,    c) { for (c = first; c <= last; ++c) set[c] = 1 }
# A file's range field: "0041" or "0041..005A".
function bounds(field) {
  gsub(/[ \t]/, "", field)
  n = split(field, ends, /\.\./)
  lo = hex(ends[1])
  hi = n > 1 ? hex(ends[2]) : lo
}
FILENAME ~ /UnicodeData/ {
  split($0, f, ";")
  code = hex(f[1])
  category = f[3]
  if (f[2] ~ /, First>$/) { pending = code; next }
  first = f[2] ~ /, Last>$/ ? pending : code
  if (category ~ /^L/) mark(letters, first, code)
  if (category == "Ll") mark(lowercase, first, code)
  if (category ~ /^P/) mark(punctuation, first, code)
  next
}
/^#/ || /^[ \t]*$/ { next }
FILENAME ~ /ScriptExtensions/ {
  split($0, f, /[;#]/)
  if (f[2] ~ /(Hani|Hira|Kana)/) { bounds(f[1]); mark(joined, lo, hi) }
  next
}
FILENAME ~ /Scripts/ {
  split($0, f, /[;#]/)
  gsub(/[ \t]/, "", f[2])
  if (f[2] == "Han" || f[2] == "Hiragana" || f[2] == "Katakana") { bounds(f[1]); mark(joined, lo, hi) }
  next
}
FILENAME ~ /EastAsianWidth/ {
  split($0, f, /[;#]/)
  gsub(/[ \t]/, "", f[2])
  if (f[2] == "W" || f[2] == "F") { bounds(f[1]); mark(wide, lo, hi) }
  next
}
function table(name, set,    c, open, start, count) {
  printf "constexpr CharacterRange %s[] = {\n", name
  open = 0
  for (c = 0; c <= 1114112; ++c) {
    if (c < 1114112 && (c in set)) {
      if (!open) { open = 1; start = c }
    } else if (open) {
      printf "    {0x%X, 0x%X},\n", start, c - 1
      open = 0
      ++count
    }
  }
  printf "};\n"
}
END {
  for (c in punctuation) if (c in wide) joined[c] = 1
  print "// Made at build time by cmake/unicode_tables.awk from the Unicode Character Database."
  table("kLetters", letters)
  table("kLowercase", lowercase)
  table("kJoinedWithoutSpace", joined)
}
