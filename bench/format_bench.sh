#!/usr/bin/env bash
# Formatter speed against the reference tools, in the same run:
#   json.format of 50 MB of minified JSON against `jq .`;
#   sql.format of 1 MB of SQL against the npm SQL formatter under Node;
#   javascript.format of 1.6 MB of JavaScript against the popular JS formatter under Node;
#   the formatter host's cold start.
#   bench/format_bench.sh <build folder with format_bench and tarnwick-formatter> [work folder]
set -euo pipefail

build=${1:?usage: format_bench.sh <build folder> [work folder]}
dir=${2:-$(mktemp -d)}
trap '[[ -z "${2:-}" ]] && rm -rf "$dir"' EXIT
js=$(cd "$(dirname "$0")/../src/transform/host/js" && pwd)
bench=$build/bench/format_bench

python3 - "$dir" <<'PY'
import json, os, random, sys
d = sys.argv[1]
random.seed(7)
if not os.path.exists(f"{d}/big.json"):
    rows, size = [], 0
    while size < 50_000_000:
        i = len(rows)
        row = {"id": i, "name": f"user {i}", "email": f"user{i}@example.com", "active": i % 3 == 0,
               "score": round(random.random() * 100, 3), "tags": ["alpha", "beta", str(i % 17)],
               "address": {"street": f"{i} Long Road", "city": "Springfield", "zip": f"{i % 99999:05d}"},
               "history": [{"at": 1700000000 + i, "event": "login"}, {"at": 1700000500 + i, "event": "logout"}]}
        rows.append(row)
        size += len(json.dumps(row, separators=(",", ":"))) + 1
    with open(f"{d}/big.json", "w") as f:
        json.dump(rows, f, separators=(",", ":"))
if not os.path.exists(f"{d}/big.sql"):
    parts, size = [], 0
    while size < 1_000_000:
        i = len(parts)
        s = (f"select u.id, u.name, count(o.id) as orders, sum(o.total) from users u left join orders o on o.user_id = u.id "
             f"where u.created_at > '2024-01-{i % 28 + 1:02d}' and (u.status = 'active' or u.score between {i} and {i + 10}) "
             f"group by u.id, u.name having count(o.id) > {i % 5} order by orders desc limit 10;\n"
             f"insert into audit (user_id, action, at) values ({i}, 'report', now());\n"
             f"update users set score = score + 1 where id in (select user_id from orders where total > {i});\n")
        parts.append(s)
        size += len(s)
    open(f"{d}/big.sql", "w").write("".join(parts))
PY
[[ -f "$dir/big.js" ]] || python3 - "$dir/big.js" <<'PY'
import sys
# Ordinary hand-written-looking code: classes, closures, objects, templates, async functions.
chunks, size, i = [], 0, 0
while size < 1_600_000:
    c = f"""
export class Store{i} extends Base {{
  constructor(options = {{}}) {{ super(options); this.items{i} = new Map(); this.limit = options.limit ?? {i % 50 + 10}; }}
  async load(id, {{ force = false, signal }} = {{}}) {{
    if (!force && this.items{i}.has(id)) return this.items{i}.get(id);
    const response = await fetch(`/api/v{i % 3}/items/${{encodeURIComponent(id)}}?limit=${{this.limit}}`, {{ signal }});
    if (!response.ok) throw new Error(`Failed to load ${{id}}: ${{response.status}} ${{response.statusText}}`);
    const value = await response.json(); this.items{i}.set(id, value); return value;
  }}
  filter(predicate) {{ return [...this.items{i}.values()].filter((item, index) => predicate(item, index) && item.score > {i % 7}).map(({{ id, name, tags = [] }}) => ({{ id, name, tags: tags.slice(0, 3), label: name?.toUpperCase() ?? 'unnamed' }})); }}
}}
function helper{i}(a, b, ...rest) {{ const total = rest.reduce((sum, x) => sum + x * {i % 11}, a * b); return total > 100 ? {{ total, big: true, ratio: total / (rest.length || 1) }} : {{ total, big: false }}; }}
const table{i} = {{ alpha: [1, 2, 3, {i}], beta: {{ nested: {{ deep: 'value{i}', list: ['a', 'b', 'c'] }} }}, gamma: (x) => x ** 2 + {i}, delta: helper{i}(2, 3, 4, 5) }};
"""
    chunks.append(c)
    size += len(c)
    i += 1
open(sys.argv[1], "w").write("".join(chunks))
PY

best_of() {  # best wall time of a command over $1 runs, in seconds
  local runs=$1 best=999 start end t
  shift
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  done
  echo "$best"
}

printf '%-18s %8s %10s %10s %9s %10s\n' case MB ours_s ref_s ref/ours peak/input

size=$(stat -c %s "$dir/big.json")
cat "$dir/big.json" > /dev/null
jq_s=$(best_of 1 jq . "$dir/big.json")
read -r ours_s peak_kib _ < <("$bench" json.format "$dir/big.json" 3)
awk -v s="$size" -v o="$ours_s" -v r="$jq_s" -v k="$peak_kib" 'BEGIN {
  printf "%-18s %8.1f %10.4f %10.4f %8.1fx %9.2fx   (reference: jq .)\n", "json.format", s / 1e6, o, r, r / o, k * 1024 / s }'

size=$(stat -c %s "$dir/big.sql")
node_sql=$(cd "$js" && node --input-type=module -e "
  import { format } from 'sql-formatter';
  import fs from 'node:fs';
  const text = fs.readFileSync('$dir/big.sql', 'utf8');
  const start = performance.now();
  format(text, { keywordCase: 'upper', tabWidth: 2, linesBetweenQueries: 1 });
  console.log(((performance.now() - start) / 1000).toFixed(4));" 2>/dev/null || echo failed)
read -r ours_s peak_kib _ < <("$bench" sql.format "$dir/big.sql" 3)
awk -v s="$size" -v o="$ours_s" -v r="$node_sql" -v k="$peak_kib" 'BEGIN {
  printf "%-18s %8.1f %10.4f %10s %8.1fx %9.2fx   (reference: npm sql-formatter under Node, format call only)\n", "sql.format", s / 1e6, o, r, (r + 0) / o, k * 1024 / s }'

if [[ -x "$build/tarnwick-formatter" ]]; then
  size=$(stat -c %s "$dir/big.js")
  node_js=$(cd "$js" && node --input-type=module -e "
    import * as prettier from 'prettier';
    import fs from 'node:fs';
    const text = fs.readFileSync('$dir/big.js', 'utf8');
    let best = 1e9;
    for (let i = 0; i < 2; ++i) {
      const start = performance.now();
      await prettier.format(text, { parser: 'babel', printWidth: 120 });
      best = Math.min(best, performance.now() - start);
    }
    console.log((best / 1000).toFixed(4));" 2>/dev/null || echo failed)
  read -r ours_s peak_kib _ < <("$bench" javascript.format "$dir/big.js" 3)
  awk -v s="$size" -v o="$ours_s" -v r="$node_js" -v k="$peak_kib" 'BEGIN {
    printf "%-18s %8.1f %10.4f %10s %8.1fx %9s    (reference: prettier under Node, warm; ours: warm host)\n", "javascript.format", s / 1e6, o, r, (r + 0) / o, "-" }'
  cold=$(best_of 5 "$build/tarnwick-formatter" --check)
  printf '%-18s %8s %10.4f   (start JavaScriptCore and load the bundle; WebAssembly formatters compile on first use)\n' "host cold start" - "$cold"
fi
