#!/usr/bin/env bash
# hivebox_smoke <build dir>: starts Hivebox as scripts/run does, from an
# empty directory of its own and on a free port, then checks with curl that
# the printed URL answers the list of the 10 seeded items (the markup item
# as escaped text; the list page's class is its script Main.vls), that the
# scripted direct action Items answers the same list, that an item's link
# answers its edit form, that posting
# the form as a browser does saves through to the list and the SQLite file
# (a quantity that is no count answers the form with its message and saves
# nothing of it, the markup name comes back unchanged through its field, a
# save the database refuses leaves nothing pending in the session) and
# that the setting
# "HiveboxDataSource" chooses the data source; first, that an
# adaptor class that does not exist ends start-up with status 1. Every wait
# is bounded; Hivebox is stopped however the test ends.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/hiveboxXXXXXX)
pid=""

stop() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT

fail() {
  echo "FAIL: $*"
  echo "---- Hivebox's output:"
  cat "$work/out" 2>/dev/null || true
  exit 1
}

# An adaptor class that does not exist: start-up fails with status 1.
status=0
HIVEBOX_DATA=$work/data timeout 60 "$source_dir/scripts/hivebox" "$build" -VLAdaptor NoSuchAdaptor >"$work/out" 2>&1 ||
  status=$?
[ "$status" -eq 1 ] || fail "with -VLAdaptor NoSuchAdaptor the status is $status, not 1"
grep -qF "*** <VLApplicationMain>: Cannot initialize because:" "$work/out" || fail "no start-up failure line"

# Starts Hivebox with these options on a free port; sets pid and url.
start() {
  local port
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  HIVEBOX_DATA=$work/data "$source_dir/scripts/hivebox" "$build" -VLPort "$port" -VLWorkerThreadCount 2 "$@" \
    >"$work/out" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    grep -q "Your application's URL is:" "$work/out" && break
    kill -0 "$pid" 2>/dev/null || fail "Hivebox ended at start-up"
    sleep 0.1
  done
  # The URL is alone on the line after the heading, after the log's prefix.
  for _ in $(seq 50); do
    url=$(sed -n '/Your application.s URL is:$/{n;s/.*\] //p;}' "$work/out" | head -1)
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ "$url" = "http://127.0.0.1:$port/cgi-bin/Velora/Hivebox" ] || fail "the printed URL is '$url'"
}

start
[ -f "$work/data/hivebox.sqlite" ] && [ -f "$work/data/odbc.ini" ] || fail "no database or data-source file made"
# Debugging is off unless asked for: no debug lines.
! grep -qF "The applicationPath: " "$work/out" || fail "debug lines without --debug"

get() { curl -fsS --max-time 30 -c "$work/cookies" -b "$work/cookies" "$1"; }

list=$(get "$url") || fail "the URL does not answer"
rows=$(grep -oi '<tr><td><a href="[^"]*">' <<<"$list" | wc -l)
[ "$rows" -eq 10 ] || fail "the list shows $rows linked rows, not 10: $list"
markup='&lt;b&gt;Bold&lt;/b&gt; &quot;quoted&quot; &amp; labelled'
grep -qF "$markup" <<<"$list" || fail "the markup item is not shown as escaped text: $list"
! grep -qF '<b>Bold</b>' <<<"$list" || fail "the markup item's tags reached the page: $list"
grep -qF '>Smoker</a></td><td class="number">2</td>' <<<"$list" || fail "an item's name and quantity are not in one row: $list"

# The direct action "list" of the script Items.vls answers the same list
# at the application's own URL (the printed URL, which names no request
# handler, with ".vla" and the direct actions' key).
actionList=$(get "$url.vla/wa/Items/list") || fail "the scripted direct action does not answer"
rows=$(grep -oi '<tr><td><a href="[^"]*">' <<<"$actionList" | wc -l)
[ "$rows" -eq 10 ] || fail "the scripted direct action's list shows $rows linked rows, not 10: $actionList"
grep -qF "$markup" <<<"$actionList" || fail "the scripted direct action's list lacks the markup item: $actionList"

printf '%s' "$list" >"$work/list.html"
href=$(python3 -c '
import re, sys
page = open(sys.argv[1]).read()
found = re.search(r"<[aA] href=\"([^\"]*)\">" + re.escape(sys.argv[2]) + "</a>", page)
print(found.group(1).replace("&amp;", "&") if found else "")
' "$work/list.html" "$markup")
[ -n "$href" ] || fail "no link on the markup item: $list"
case "$href" in http*) ;; *) href="${url%/cgi-bin/*}$href" ;; esac
item=$(get "$href") || fail "the item's link does not answer"
grep -qF "<h1>$markup</h1>" <<<"$item" || fail "the link did not answer item 8's page, headed by its name: $item"
grep -qF "value=\"$markup\"" <<<"$item" || fail "item 8's name is not in its field, escaped: $item"
grep -qF 'value="1"' <<<"$item" || fail "item 8's quantity is not in its field: $item"

# Posts the form of the page in $1 as a browser does on its submit button:
# every field's value as the page holds it, unescaped, but for the
# name=value overrides that follow; sets page to the answer.
post() {
  local form action body
  printf '%s' "$1" >"$work/form.html"
  shift
  form=$(python3 -c '
import html.parser, sys, urllib.parse
class Form(html.parser.HTMLParser):
    action, fields = None, []
    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "form": Form.action = attrs.get("action")
        if tag == "input" and attrs.get("type") in ("text", "hidden", "submit") and "name" in attrs:
            Form.fields.append((attrs["name"], attrs.get("value", "")))
Form().feed(open(sys.argv[1]).read())
overrides = dict(arg.split("=", 1) for arg in sys.argv[2:])
print(Form.action or "")
print(urllib.parse.urlencode([(k, overrides.get(k, v)) for k, v in Form.fields]))
' "$work/form.html" "$@")
  action=$(head -1 <<<"$form")
  body=$(sed -n 2p <<<"$form")
  [ -n "$action" ] || fail "no form on the page: $(cat "$work/form.html")"
  case "$action" in http*) ;; *) action="${url%/cgi-bin/*}$action" ;; esac
  page=$(curl -fsS --max-time 30 -c "$work/cookies" -b "$work/cookies" -L -d "$body" "$action") ||
    fail "posting the form to $action does not answer"
}

# Reads NAME|QUANTITY of item $1 from the SQLite file.
stored() {
  python3 -c '
import sqlite3, sys
row = sqlite3.connect(sys.argv[1]).execute("SELECT NAME, QUANTITY FROM ITEM WHERE NUMBER = ?", (int(sys.argv[2]),)).fetchone()
print("%s|%s" % row)
' "$work/data/hivebox.sqlite" "$1"
}

# The markup name goes back as its field holds it; only the quantity changes.
post "$item" quantity=7
grep -qF ">$markup</a></td><td class=\"number\">7</td>" <<<"$page" || fail "the list does not show item 8's new quantity: $page"
[ "$(stored 8)" = '<b>Bold</b> "quoted" & labelled|7' ] || fail "the file holds item 8 as '$(stored 8)'"

# A quantity that is no count the column can hold answers the form again
# with the quantity's message and the text typed; the name posted beside
# it is not saved either.
printf '%s' "$page" >"$work/list.html"
href=$(python3 -c '
import re, sys
found = re.search(r"<[aA] href=\"([^\"]*)\">Smoker</a>", open(sys.argv[1]).read())
print(found.group(1).replace("&amp;", "&") if found else "")
' "$work/list.html")
[ -n "$href" ] || fail "no link on item 3 in the list after saving: $page"
case "$href" in http*) ;; *) href="${url%/cgi-bin/*}$href" ;; esac
page=$(get "$href") || fail "item 3's link does not answer"
for rejected in many 2.5 99999999999 -2147483649; do
  post "$page" name="Smoker & $rejected" quantity="$rejected"
  grep -qF '<span class="error" id="quantity-error">A quantity is a whole number' <<<"$page" ||
    fail "the quantity '$rejected' is not answered with its message: $page"
  grep -qF "value=\"Smoker &amp; $rejected\"" <<<"$page" || fail "the name typed beside '$rejected' is not kept: $page"
  [ "$(stored 3)" = "Smoker|2" ] || fail "after the quantity '$rejected' the file holds item 3 as '$(stored 3)'"
done
page=$(get "$url") || fail "the list does not answer after the refused quantities"

# A save the database refuses (a trigger made behind Hivebox's back aborts
# the update) answers the error page and leaves nothing pending: the
# session's next save, from a page it showed before, stores only its own
# change.
printf '%s' "$page" >"$work/list.html"
links=$(python3 -c '
import re, sys
page = open(sys.argv[1]).read()
for name in ("Feeder", "Frames"):
    found = re.search(r"<[aA] href=\"([^\"]*)\">" + name + "</a>", page)
    print(found.group(1).replace("&amp;", "&") if found else "")
' "$work/list.html")
feeder=$(sed -n 1p <<<"$links")
frames=$(sed -n 2p <<<"$links")
[ -n "$feeder" ] && [ -n "$frames" ] || fail "no links on items 9 and 1: $page"
item=$(get "${url%/cgi-bin/*}$feeder") || fail "item 9's link does not answer"
python3 -c '
import sqlite3, sys
connection = sqlite3.connect(sys.argv[1])
connection.execute("CREATE TRIGGER refuse BEFORE UPDATE ON ITEM WHEN OLD.NUMBER = 9 BEGIN SELECT RAISE(ABORT, 'refused'); END")
connection.commit()
' "$work/data/hivebox.sqlite"
post "$item" quantity=60
! grep -qF '<h1>Hivebox</h1>' <<<"$page" || fail "a refused save answered the list: $page"
# The component extension library holds no exception page: the built-in one answers.
grep -qF '<TITLE>Velora Error</TITLE>' <<<"$page" && grep -qF 'Application: Hivebox<BR>' <<<"$page" ||
  fail "a refused save did not answer the built-in error page: $page"
# Without debugging the page names the exception but not its reason.
! grep -qF 'Reason:<BR>' <<<"$page" || fail "the error page shows the reason while debugging is off: $page"
item=$(get "${url%/cgi-bin/*}$frames") || fail "item 1's link from the earlier list does not answer"
post "$item" name="Deep frames"
grep -qF '>Deep frames</a></td><td class="number">40</td>' <<<"$page" || fail "the save after a refused one: $page"
[ "$(stored 1)" = 'Deep frames|40' ] || fail "after a refused save the file holds item 1 as '$(stored 1)'"

# A new session reads what was saved.
rm -f "$work/cookies"
list=$(get "$url") || fail "the URL does not answer a new session"
grep -qF ">$markup</a></td><td class=\"number\">7</td>" <<<"$list" || fail "a new session does not see the saved quantity: $list"
# The setting "HiveboxDataSource" points the model at another data source:
# here a copy of the database in which one item has another name.
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
python3 -c '
import shutil, sqlite3, sys
shutil.copyfile(sys.argv[1] + "/hivebox.sqlite", sys.argv[1] + "/other.sqlite")
connection = sqlite3.connect(sys.argv[1] + "/other.sqlite")
connection.execute("UPDATE ITEM SET NAME = ? WHERE NUMBER = 3", ("Smoker of the other source",))
connection.commit()
' "$work/data"
printf '[Other]\nDriver=SQLite3\nDatabase=%s\nTimeout=5000\n' "$work/data/other.sqlite" >>"$work/data/odbc.ini"
rm -f "$work/cookies"
start --debug -HiveboxDataSource Other
# --debug turns debugging on. The wrapper is the main bundle, so the
# application's extension is "vla".
grep -qF "The applicationPath: $build/Executables/Hivebox.vla" "$work/out" || fail "the application's path is not its wrapper"
list=$(get "$url") || fail "the URL does not answer with the other data source"
grep -qF '>Smoker of the other source</a></td><td class="number">2</td>' <<<"$list" || fail "the other data source is not read: $list"
echo "hivebox_smoke: passed"
