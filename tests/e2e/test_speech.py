"""Speech through the recording `spd-say` stand-in: the exact argument lists
of tts_speak, the cancel runs, blank texts, the tool missing from PATH, and the
page protocol of the speech bridge ("morva.tts.speak" / ping / pong)."""
from __future__ import annotations

import os
import time

from e2ecase import ShellTestCase, page
from test_bridge import CONSOLE, OK_NULL

OK_TRUE = {"ok": True, "value": True}


def speak(text, **more):
    return ["tts_speak", {"text": text, **more}]


class SpeechCommandTest(ShellTestCase):
    def wait_calls(self, count: int, timeout: float = 10.0) -> list[list[str]]:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            argvs = [c["argv"] for c in self.calls("spd-say")]
            if len(argvs) >= count:
                return argvs
            time.sleep(0.05)
        return [c["argv"] for c in self.calls("spd-say")]

    def test_argument_lists_of_the_examples(self):
        cases = [  # (args, what spd-say must get after its name)
            ({"text": "rate 0.05", "rate": 0.05}, ["-r", "-90", "--", "rate 0.05"]),
            ({"text": "rate 1", "rate": 1.0}, ["-r", "0", "--", "rate 1"]),
            ({"text": "rate 1.234", "rate": 1.234}, ["-r", "23", "--", "rate 1.234"]),
            ({"text": "rate 3", "rate": 3}, ["-r", "100", "--", "rate 3"]),
            ({"text": "lang", "lang": "fa-IR", "rate": None}, ["-r", "0", "-l", "fa", "--", "lang"]),
            ({"text": "-C or not"}, ["-r", "0", "--", "-C or not"]),
            ({"text": "x" * 401}, ["-r", "0", "--", "x" * 400]),
        ]
        calls = [["tts_available", {}]] + [["tts_speak", args] for args, _ in cases] + [
            speak(" \n\t "), ["tts_speak", {"text": "t", "rate": "1"}], ["tts_stop", {}]]
        res = self.invoke(calls, url=CONSOLE + "/e2e/speech")
        self.assertEqual(res[0]["result"], OK_TRUE)
        for entry in res[1:len(cases) + 2]:
            self.assertEqual(entry["result"], OK_NULL, entry["args"])
        self.assertFalse(res[-2]["result"]["ok"])
        self.assertIn("invalid args `rate` for command `tts_speak`", res[-2]["result"]["error"])
        self.assertEqual(res[-1]["result"], OK_NULL)

        # Each spoken text follows a cancel run; the blank one and the refused one run nothing;
        # the stop is one more cancel run.
        argvs = self.wait_calls(2 * len(cases) + 1)
        spoken = [a for a in argvs if a != ["-C"]]
        cancels = [a for a in argvs if a == ["-C"]]
        self.assertEqual(sorted(spoken), sorted(want for _, want in cases))
        self.assertEqual(len(cancels), len(cases) + 1)

    def test_without_the_tool(self):
        stubs = os.path.join(self.ctx.out, "bin")
        path = ":".join(p for p in os.environ.get("PATH", "").split(":") if p and p != stubs)
        res = self.invoke([["tts_available", {}], speak(""), ["tts_stop", {}]],
                          url=CONSOLE + "/e2e/speech-none", env={"PATH": path})
        self.assertEqual(res[0]["result"], {"ok": True, "value": False})
        self.assertEqual(res[1]["result"], {"ok": False, "error": "no tts backend", "errorType": "string"})
        self.assertEqual(res[2]["result"], OK_NULL)
        self.assertEqual(self.calls("spd-say"), [])


PROTOCOL_JS = """
__e2e.ready(function () {
  var pongs = 0;
  window.addEventListener('message', function (e) {
    if (!e.data || e.data.type !== 'morva.tts.pong') return;
    // Speech is known to be there once the first probe has answered.
    if (pongs++ === 0) {
      window.postMessage({type: 'morva.tts.speak', text: 'from the page', lang: 'en-US', rate: 1.5}, '*');
    }
  });
  window.postMessage({type: 'morva.tts.ping'}, '*');
  setTimeout(function () { __e2e.report('speech', {pongs: pongs}); }, 1500);
});
"""


class SpeechBridgeTest(ShellTestCase):
    def test_a_trusted_page_is_answered_and_spoken_for(self):
        self.platform.add_page("/e2e/tts-page", page("tts", "<p>tts</p>", PROTOCOL_JS))
        shell = self.launch(CONSOLE + "/e2e/tts-page")
        rep = self.platform.wait_report("speech", "/e2e/tts-page", alive=shell.alive)
        self.assertEqual(rep.data["pongs"], 1)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not any(c["argv"][-1] == "from the page" for c in self.calls("spd-say")):
            time.sleep(0.05)
        spoken = [c["argv"] for c in self.calls("spd-say") if c["argv"] != ["-C"]]
        self.assertEqual(spoken, [["-r", "50", "-l", "en", "--", "from the page"]])
