# Counting and reporting checks, shared by the end-to-end scripts (sourced, not run).
passed=0
failed=0
ok() {
    echo "ok: $1"
    passed=$((passed + 1))
}
bad() {
    echo "FAIL: $1"
    failed=$((failed + 1))
}
