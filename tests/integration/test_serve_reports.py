"""A run against `sprout serve`'s default reply: the exception reports of the game reach the served
maker's service and are recorded there."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.environ.get("SPROUT_SOURCE_DIR", "."), "tests/startup/scripts"))
from startup_env import Fixture  # noqa: E402

# Reports the error, then ends the app once the report has had time to go out.
MAIN_LUA = """
function Main()
  Debuger.LogError('served run error 7')
  Routine.Start(function() Routine.Seconds(3) HelperUtil.OnColseGame() end)
end
"""


def main():
    fx = Fixture()
    try:
        fx.make_app("1.0.0")
        fx.publish(fx.write_content("1.0.0", {"Lua/Main.lua": MAIN_LUA}), "1.0.0", app=True, hotfix=True)
        content = fx.start_nginx()
        reports = fx.path("reports.txt")
        fx.start_maker(content, "1.0.0", extra=("--reports-file", reports))
        rc, out, err = fx.run(fx.path("data"))
        assert rc == 0 and "sprout run: quit after" in out, (rc, out, err[-3000:])
        deadline = time.time() + 10
        while time.time() < deadline and not (os.path.exists(reports) and "served run error 7" in open(reports).read()):
            time.sleep(0.2)
        assert os.path.exists(reports), "no report reached the served maker's service:\n" + err[-3000:]
        lines = [json.loads(line) for line in open(reports) if line.strip()]
        assert any("served run error 7" in json.dumps(line, ensure_ascii=False) for line in lines), lines
    finally:
        fx.close()
    print("serve reports: ok")


if __name__ == "__main__":
    main()
