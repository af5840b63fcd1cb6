# Shared by the script tests: expect DESCRIPTION CONDITION evaluates the
# condition and, when it does not hold, prints what the last run gave
# ($status, $out, $calls) and counts the failure in $failures.
failures=0
expect() {
  if ! eval "$2"; then
    echo "FAIL: $1"
    echo "  status=$status output: $out"
    echo "  calls: $calls"
    failures=$((failures + 1))
  fi
}
