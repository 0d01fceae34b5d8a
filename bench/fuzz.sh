#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   bench/fuzz.sh [seconds-per-target]   (default 60)
# A crash, hang (>10 s per input), leak or out-of-memory stops that target and
# leaves its reproducer in build-fuzz/artifacts/. Not part of CI.
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DPENROVA_FUZZ=ON -DPENROVA_BUILD_TESTS=OFF \
  -DPENROVA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_reply_reader fuzz_docx_text fuzz_rubric_docx

mkdir -p "$build/artifacts" "$build/corpus/reply_reader" "$build/corpus/docx_text" "$build/corpus/rubric_docx"
# Seeds: a well-formed, a fenced and a broken reply; identity lines; a tiny Word document.
printf '%s' '{"criteria_scores":[{"name":"Ideas","points_awarded":8,"max_points":10,"feedback":"ok"}],"total_awarded":8,"total_possible":10,"overall_feedback":"Good.","flags":""}' \
  >"$build/corpus/reply_reader/plain.json"
printf '```json\n{"total_awarded":1,"total_possible":2,"criteria_scores":[],"overall_feedback":"x"}\n```' \
  >"$build/corpus/reply_reader/fenced.txt"
printf 'Here it is: {"total_awarded": 1' >"$build/corpus/reply_reader/broken.txt"
printf 'NAME: "Anna Wang"\nCLASS: 11.5\nHEADER: yes\n' >"$build/corpus/reply_reader/identity.txt"
python3 - "$build/corpus/docx_text/tiny.docx" <<'PY'
import sys, zipfile
body = ('<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
        '<w:p><w:r><w:t>Hello</w:t><w:tab/><w:t>there</w:t></w:r></w:p>'
        '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>'
        '</w:body></w:document>')
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('word/document.xml', body)
PY
# The rubric reader starts from the same Word seed plus a criteria table and lines.
cp "$build/corpus/docx_text/tiny.docx" "$build/corpus/rubric_docx/"
python3 - "$build/corpus/rubric_docx/rubric.docx" <<'PY'
import sys, zipfile
def cell(t): return '<w:tc><w:p><w:r><w:t>%s</w:t></w:r></w:p></w:tc>' % t
def row(*cells): return '<w:tr>' + ''.join(cell(c) for c in cells) + '</w:tr>'
body = ('<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
        '<w:p><w:r><w:t>Essay Rubric</w:t></w:r></w:p>'
        '<w:tbl>' + row('Criterion', 'Description', 'Points') + row('Thesis', 'Clear claim', '10 pts') + '</w:tbl>'
        '<w:p><w:r><w:t>2. Thesis clarity (10 points) - a clear thesis</w:t></w:r></w:p>'
        '<w:p><w:r><w:t>Mechanics: spelling</w:t></w:r></w:p>'
        '</w:body></w:document>')
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('word/document.xml', body)
PY

status=0
for target in fuzz_reply_reader fuzz_docx_text fuzz_rubric_docx; do
  corpus="$build/corpus/${target#fuzz_}"
  echo "== $target for ${seconds}s"
  if ! "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=262144 -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1; then
    echo "!! $target found a problem; see $build/artifacts/"
    status=1
  fi
done
exit $status
