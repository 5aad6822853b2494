# Counting and reporting checks for the shell test scripts (sourced, not run).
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
# checks_done: the count line every check script ends with; fails when a check failed.
checks_done() {
    echo "$passed passed, $failed failed"
    [[ $failed -eq 0 ]]
}

# require_tools TOOL...: ends the script as failed when one of them is not installed.
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "FAIL: $tool is not installed"
            echo "0 passed, 1 failed"
            exit 1
        fi
    done
}
