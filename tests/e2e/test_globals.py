"""What the init script gives the page: __MV_PANEL_URL (the start address as
typed) and __MV_BOOT_LANG (from LC_ALL, LC_MESSAGES, LANG), in the top frame only."""
from e2ecase import PANEL_URL, ShellTestCase, page


class PanelUrlTest(ShellTestCase):
    def test_panel_url_is_the_raw_argument_even_with_characters_to_escape(self):
        cases = [
            'https://console.morva.io/e2e/quote?q=a"b',
            'https://console.morva.io/e2e/quote?q=back\\slash&r=\\"";x=1//',
            "https://console.morva.io/e2e/quote?q=line\u2028sep&p=\u2029&t='apos'",
            "https://console.morva.io/e2e/quote?q=</script><script>alert(1)</script>&u=\u0628\u0627\u0632\u0627\u0631",
        ]
        for arg in cases:
            with self.subTest(arg=arg):
                self.platform.reset()
                self.platform.add_page("/e2e/quote", page("quote", "<h1>quote</h1>"))
                shell = self.launch(arg)
                rep = self.wait_load(shell, "/e2e/quote")
                self.assertEqual(rep.data["types"]["__MV_PANEL_URL"], "string")
                self.assertEqual(rep.data["panelUrl"], arg)
                self.stop(shell)

    def test_init_script_runs_in_the_top_frame_only(self):
        frames = ('<iframe src="https://a.morva.io/e2e/frame?cross"></iframe>'
                  '<iframe src="/e2e/frame?same"></iframe>')
        self.platform.add_page("/e2e/top", page("top", frames))
        self.platform.add_page("/e2e/frame", page("frame", "frame"))
        shell = self.launch("https://console.morva.io/e2e/top")
        top = self.wait_load(shell, "/e2e/top")
        self.assertEqual(top.data["panelUrl"], "https://console.morva.io/e2e/top")
        self.assertTrue(top.data["hasBootLang"])
        for query in ("cross", "same"):
            with self.subTest(frame=query):
                rep = self.wait_load(shell, "/e2e/frame",
                                     where=lambda r, q=query: r.href.endswith("?" + q))
                self.assertFalse(rep.data["topFrame"])
                self.assertFalse(rep.data["hasPanelUrl"])
                self.assertFalse(rep.data["hasBootLang"])


class BootLangTest(ShellTestCase):
    def test_boot_lang_from_the_locale_variables(self):
        cases = [
            ({"LANG": "fa_IR.UTF-8"}, "fa"),
            ({"LC_ALL": "C.UTF-8", "LANG": "pt-BR"}, "pt"),
            ({"LC_ALL": "C.UTF-8", "LANG": "fa_IR.UTF-8"}, "fa"),
            ({"LANG": "POSIX"}, ""),
            ({"LANG": "FA_IR"}, "fa"),
            ({"LC_MESSAGES": "de@euro", "LANG": "fa_IR.UTF-8"}, "de"),
            ({"LC_ALL": "", "LANG": "en_GB.UTF-8"}, "en"),
            ({"LANG": " fa_IR"}, ""),                        # leading space: 3 bytes
            ({"LANGUAGE": "fa", "LANG": "C"}, ""),            # LANGUAGE is not read
            ({}, ""),                                         # no locale at all
        ]
        for env, lang in cases:
            with self.subTest(env=env):
                self.platform.reset()
                full = {"LANG": None, **env}
                shell = self.launch(env=full)
                rep = self.wait_load(shell)
                self.assertEqual(rep.data["panelUrl"], PANEL_URL)
                self.assertEqual(rep.data["types"]["__MV_BOOT_LANG"], "string")
                self.assertEqual(rep.data["bootLang"], lang)
                self.stop(shell)
