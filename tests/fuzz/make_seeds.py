#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into OUT/<target>/.

The seeds are the cases of the unit tables (tests/fuzz/seeds/<target>.json:
a list of texts, or of lists of texts that the target reads separated by
0xFF bytes) and, when the folder is given and present, the web-platform-tests
URL data, read in place.

usage: make_seeds.py OUT [URL_TESTDATA_DIR]
"""
import hashlib
import json
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
SEPARATOR = b"\xff"


def as_bytes(text):
    # Escaped lone surrogates in the data stand as U+FFFD, as they do when a
    # browser turns such a string into a URL's input.
    return text.encode("utf-16", "surrogatepass").decode("utf-16", "replace").encode("utf-8")


def entry_bytes(entry):
    if isinstance(entry, list):
        return SEPARATOR.join(as_bytes(part) for part in entry)
    return as_bytes(entry)


def url_seeds(data_dir):
    """Extra seeds per target from the URL test data."""
    seeds = {"url_parse": [], "url_host": [], "acl_match": [], "acl_decision": []}
    tests = data_dir / "urltestdata.json"
    if tests.is_file():
        for case in json.loads(tests.read_text(encoding="utf-8")):
            if not isinstance(case, dict):
                continue
            seeds["url_parse"].append([case["input"]])
            if case.get("base") is not None:
                seeds["url_parse"].append([case["input"], case["base"]])
            if "href" in case:
                seeds["acl_match"].append(["https://*.morva.io", case["href"]])
                seeds["acl_decision"].append(["main", "", "tts_speak", case["href"]])
            if case.get("hostname"):
                seeds["url_host"].append([case["hostname"]])
    for name in ("toascii.json", "IdnaTestV2.json"):
        path = data_dir / name
        if path.is_file():
            for case in json.loads(path.read_text(encoding="utf-8")):
                if isinstance(case, dict) and "input" in case:
                    seeds["url_host"].append([case["input"]])
    return seeds


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    out = pathlib.Path(sys.argv[1])
    extra = url_seeds(pathlib.Path(sys.argv[2])) if len(sys.argv) == 3 else {}
    # Targets that read the same inputs share one table.
    shared = {"quote_text_jsc": "quote_text"}
    targets = {path.stem for path in (HERE / "seeds").glob("*.json")} | set(extra) | set(shared)
    for target in sorted(targets):
        entries = []
        table = HERE / "seeds" / f"{shared.get(target, target)}.json"
        if table.is_file():
            entries += json.loads(table.read_text(encoding="utf-8"))
        entries += extra.get(target, [])
        folder = out / target
        folder.mkdir(parents=True, exist_ok=True)
        for entry in entries:
            data = entry_bytes(entry)
            (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)
        print(f"{target}: {len(list(folder.iterdir()))} seeds")


if __name__ == "__main__":
    main()
