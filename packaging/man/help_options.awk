# Turns kelvane-cli's --help into the OPTIONS section of its man page: each option line
# ("  -m, --mode 1  Text", or "  --long-option" with its text on the next lines) becomes a
# tagged paragraph, a heading line ("Beyond the window:") a subsection; the examples and
# what follows them are the page's own. The option texts live in one place, the option
# table, which --help prints.
function roff(text) {
  gsub(/\\/, "\\e", text)
  gsub(/-/, "\\-", text)
  gsub(/\n[.']/, "\n\\&&", text)
  sub(/^[.']/, "\\\\&&", text)
  return text
}
# "-m, --mode 1|2" as "\fB\-m\fR, \fB\-\-mode\fR \fI1|2\fR": the option bold, its value italic.
function styled(tag,    words, n, i, out, word, comma) {
  n = split(tag, words, " ")
  out = ""
  for (i = 1; i <= n; ++i) {
    word = words[i]
    comma = sub(/,$/, "", word)
    out = out (i > 1 ? " " : "") (word ~ /^-/ ? "\\fB" roff(word) "\\fR" : "\\fI" roff(word) "\\fR")
    if (comma) out = out ","
  }
  return out
}
function flush() {
  if (tag != "") {
    print ".TP"
    print styled(tag)
    if (body != "") print roff(body)
  }
  tag = ""
  body = ""
}
!taking && /^  -/ { taking = 1 }
!taking { next }
/^  -/ {
  flush()
  line = substr($0, 3)
  if (match(line, /  +[^ ]/)) {
    tag = substr(line, 1, RSTART - 1)
    body = substr(line, RSTART + RLENGTH - 1)
  } else {
    tag = line
  }
  next
}
/^                [^ ]/ && tag != "" {
  text = $0
  sub(/^ +/, "", text)
  body = body == "" ? text : body "\n" text
  next
}
/^[A-Z][^:]*:$/ {
  flush()
  heading = substr($0, 1, length($0) - 1)
  if (heading == "Examples") exit
  print ".SS \"" heading "\""
  next
}
/^$/ { flush() }
END { flush() }
