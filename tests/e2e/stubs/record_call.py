"""Recording stand-in for a desktop tool (spd-say, pkexec, xdg-open).

    record_call.py NAME LOGFILE ARGS...

Appends one JSON line {"tool", "argv", "pid", "time"} to LOGFILE and exits 0.
"""
import json
import os
import sys
import time


def main() -> int:
    tool, logfile, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    line = json.dumps({"tool": tool, "argv": args, "pid": os.getpid(), "time": time.time()},
                      ensure_ascii=False)
    with open(logfile, "a", encoding="utf-8") as f:
        f.write(line + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
