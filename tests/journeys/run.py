#!/usr/bin/python3
"""Runs user journeys: real kivora clients against kivora-localnet, driven
through the accessibility bus and the X keyboard and pointer.

    run.py [--build DIR] [--out DIR] [--visible] NAME...
    run.py --list

Each journey runs under a virtual X server of its own unless --visible is
given and a display is there, in which case it runs on that display so a
person can watch it. Pictures and logs go to OUT/NAME/.
"""

import argparse
import os
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(HERE, "../../build"))
    parser.add_argument("--out", default=None)
    parser.add_argument("--visible", action="store_true")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()

    # A session bus of the journey's own carries the accessibility bus.
    if not args.list and os.environ.get("KIVORA_JOURNEY_BUS") != "1":
        os.environ["KIVORA_JOURNEY_BUS"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])

    import journeys
    if args.list:
        print("\n".join(journeys.JOURNEYS))
        return 0
    out = args.out or os.path.join(os.path.abspath(args.build), "journeys")
    failed = 0
    for name in args.names or list(journeys.JOURNEYS):
        if name not in journeys.JOURNEYS:
            print(f"no journey named {name!r}; --list names them", file=sys.stderr)
            return 2
        try:
            try:
                journeys.run(name, args.build, out, args.visible)
            except journeys.JourneyFailure as e:
                # A client that never shows up on the accessibility bus is
                # the desktop's failure, not the program's (its window is up):
                # seen on busy machines. The journey is run once more.
                if "'s client on the accessibility bus" not in str(e):
                    raise
                print(f"{e}\njourney '{name}': a client missed the accessibility bus; "
                      "running it once more", file=sys.stderr)
                journeys.run(name, args.build, out, args.visible)
            print(f"journey '{name}' passed; pictures in {os.path.join(out, name)}")
        except journeys.JourneyFailure as e:
            failed += 1
            print(str(e), file=sys.stderr)
        except Exception:
            failed += 1
            traceback.print_exc()
            print(f"journey '{name}' failed; pictures in {os.path.join(out, name)}",
                  file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
