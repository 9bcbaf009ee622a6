"""The user journeys. Each is a function of a Stage; the decorator says what
the stage needs (screen size, sound, scale factor)."""

import os
import re
import signal
import time

import pyatspi

from harness import (DEFAULT_WAIT, AppearancePortal, NotificationService, children, matches, tone_share, JourneyFailure, Stage, extents, find, find_all,
                     is_showing, name_of, press, role_of, text_of, wait_until)

JOURNEYS = {}


def journey(name, screen=(1280, 720), scale=None, palette=None):
    def register(fn):
        JOURNEYS[name] = (fn, dict(screen=screen, scale=scale, palette=palette))
        return fn
    return register


def run(name, build, out, visible=False):
    fn, options = JOURNEYS[name]
    stage = Stage(name, build, out, visible=visible, **options)
    try:
        fn(stage)
    finally:
        stage.close()


# Checks a person makes -------------------------------------------------------

def fits_screen(stage, window, controls=()):
    """The window lies on the screen, and each named control lies inside it
    with its whole width."""
    sw, sh = stage.screen
    x, y, w, h = extents(window)
    if w > sw or h > sh or x < 0 or y < 0 or x + w > sw or y + h > sh:
        raise JourneyFailure(f"window {name_of(window)!r} is {w}x{h} at {x},{y}: "
                             f"not within the {sw}x{sh} screen")
    for control in controls:
        cx, cy, cw, ch = extents(control)
        if cw <= 0 or ch <= 0 or cx < x or cy < y or cx + cw > x + w or cy + ch > y + h:
            raise JourneyFailure(f"{role_of(control)} {name_of(control)!r} at "
                                 f"{cx},{cy} {cw}x{ch} is not wholly inside its window "
                                 f"at {x},{y} {w}x{h}")


def nothing_else_open(client, allowed):
    """Only the expected windows are shown: nothing pops up unasked."""
    titles = client.window_titles()
    extra = [t for t in titles if not any(re.search(a, t) for a in allowed)]
    if extra:
        raise JourneyFailure(f"{client.user} sees windows nobody asked for: {extra}")


DISPLAY_NAMES = ("Chat display", "Conversation", "Archived conversation")


def find_display(window):
    view = find(window, None, re.compile("^(" + "|".join(DISPLAY_NAMES) + ")$"))
    if view is None:
        raise JourneyFailure(f"no chat display in {name_of(window)!r}")
    return view


def read_display(stage, window, label):
    """The chat display of a window as a person reads it, from the screen:
    the window is brought to the front first, as a person would."""
    client = next(c for c in stage.clients if c.owns(window))
    client.focus_window(window)
    return stage.read_region(extents(find_display(window)), label)


def wait_for_text(stage, window, pattern, what, timeout=DEFAULT_WAIT, label="display"):
    """Waits until the window's display shows text matching the pattern."""
    seen = {"text": ""}

    def look():
        seen["text"] = read_display(stage, window, label)
        return re.search(pattern, seen["text"], re.I | re.S)
    try:
        return wait_until(look, what, timeout, interval=1.0)
    except JourneyFailure as e:
        raise JourneyFailure(f"{e}; the display read: {seen['text'][-600:]!r}")


def two_signed_in(stage, users=("alice", "bob")):
    stage.start_localnet()
    clients = []
    for user in users:
        c = stage.client(user).start()
        c.sign_in()
        clients.append(c)
    return clients


def contact_item(client, name):
    return wait_until(lambda: find(client.main, None, re.compile(rf"^{re.escape(name)}\b")),
                      f"{name} in {client.user}'s contact list")


def open_conversation(client, partner):
    """Opens a conversation from the contact list with the keyboard: the
    contact chosen, then Return."""
    item = contact_item(client, partner)
    client.focus(client.main, item)
    stage = client.stage
    stage.key("Return")
    return client.window(f"Private Message - {partner}")


def message_input(window):
    return wait_until(lambda: find(window, None, "Message"),
                      f"the Message input of {name_of(window)!r}")


def send_button(window):
    return wait_until(lambda: find(window, "push button", "Send"),
                      f"the Send button of {name_of(window)!r}")


def join_room(client, room="Lobby"):
    """Joins a room from the main window: Join Chat, the room's name, Return."""
    button = wait_until(lambda: find(client.main, "push button", "Join Chat"),
                        "the Join Chat button of the main window")
    client.stage.press(button)
    rooms = client.window("Join Chat")
    box = wait_until(lambda: find(rooms, None, "Room"), "the Room box")
    client.type_into(rooms, box, room, enter=True)
    return client.window(f"{room} - Chat")


# Journeys --------------------------------------------------------------------

@journey("first_start")
def first_start(stage):
    """A new user's first start: the sign-in page, sign-in with the keyboard,
    the contact list, and nothing popping up unasked."""
    with stage.step("start kivora-localnet and a client with a fresh program folder"):
        stage.start_localnet()
        alice = stage.client("alice").start()
        main = alice.window(re.compile(r"^Kivora Messenger"))
    with stage.step("the sign-in page asks for the name and the password"):
        find(main, None, "Username") or wait_until(lambda: find(main, None, "Username"),
                                                   "Username")
        fits_screen(stage, main)
        stage.picture("sign-in")
    with stage.step("sign in with name, password and Return"):
        alice.sign_in()
    with stage.step("the contact list shows bob and Kivi"):
        contact_item(alice, "bob")
        contact_item(alice, "Kivi")
        stage.picture("contact-list")
    with stage.step("nothing else opens by itself within a few seconds"):
        # Whatever opens at start does so while the contact list fills.
        deadline = time.monotonic() + 6
        while time.monotonic() < deadline:
            nothing_else_open(alice, [r"^Kivora Messenger - alice$"])
            time.sleep(0.5)
    with stage.step("the rooms are reachable from the main window"):
        button = wait_until(lambda: find(alice.main, "push button", "Join Chat"),
                            "a Join Chat button in the main window")
        stage.press(button)
        rooms = alice.window("Join Chat")
        fits_screen(stage, rooms)
        stage.picture("room-list")


@journey("private_messages")
def private_messages(stage):
    """Two people write to each other: the conversation opened from the
    contact list with the keyboard, messages both ways, the typing notice,
    and the size box showing its whole value."""
    with stage.step("alice and bob sign in"):
        alice, bob = two_signed_in(stage)
    with stage.step("alice opens a conversation with bob from the contact list (Return)"):
        pm = open_conversation(alice, "bob")
        fits_screen(stage, pm, [message_input(pm), send_button(pm)])
    with stage.step("alice sends; bob's conversation opens with her message"):
        alice.type_into(pm, message_input(pm), "Hello bob, this is alice", enter=True)
        bob_pm = bob.window("Private Message - alice", 30)
        wait_for_text(stage, bob_pm, r"Hello bob, this is alice", "alice's message at bob's")
    with stage.step("alice types without sending; bob is told she is typing"):
        alice.type_into(pm, message_input(pm), "and another thing")
        wait_until(lambda: find(bob_pm, "label", re.compile(r"alice is typing")),
                   "'alice is typing' at bob's")
        alice.focus(pm, message_input(pm))
        stage.key("ctrl+a", "BackSpace")
    with stage.step("bob answers in bold; alice reads it"):
        stage.press(wait_until(lambda: find(bob_pm, None, "Bold"), "bob's Bold button"))
        bob.type_into(bob_pm, message_input(bob_pm), "Hi alice, bob here", enter=True)
        wait_for_text(stage, pm, r"Hi alice, bob here", "bob's answer at alice's")
        stage.picture("conversation")
    with stage.step("bob buzzes; alice's conversation says so"):
        stage.press(wait_until(lambda: find(bob_pm, None, "Buzz!"), "bob's Buzz button"))
        wait_until(lambda: any("Buzz!" in l for l in display_lines(pm)), "the buzz at alice's")
    with stage.step("the size box shows the whole size"):
        # On this desktop a combo box is named by its text: the size box is the
        # one whose text is a number.
        size = wait_until(lambda: find(pm, "combo box", re.compile(r"^\d+$")),
                          "the font size box")
        value = name_of(size)
        if value.strip() != "10":
            raise JourneyFailure(f"the size box reads {value!r}, not '10'")
        alice.focus_window(pm)
        stage.crop(extents(size), "size-box")  # kept for a person to look at


@journey("lobby")
def lobby(stage):
    """The lobby joined from the main window by two people: the window fits the
    screen, the enter line reads as text, posts go both ways."""
    with stage.step("alice and bob sign in"):
        alice, bob = two_signed_in(stage)
    with stage.step("alice joins the lobby from the main window"):
        room = join_room(alice)
    with stage.step("alice's display shows each line of the join once"):
        # The join is done when the welcome and the voice connection's last
        # advice are both shown.
        wait_until(lambda: any(l.startswith("Welcome to") for l in display_lines(room)) and
                   any("calibrate" in l for l in display_lines(room)), "the join's lines")
        lines = display_lines(room)
        for first in ("Welcome to", "Voice: Connected"):
            count = sum(1 for l in lines if l.startswith(first))
            if count != 1:
                raise JourneyFailure(f"the line {first!r}... is shown {count} times")
    with stage.step("bob joins; alice reads his enter line as text"):
        bob_room = join_room(bob)
        text = wait_for_text(stage, room, r"bob\W+enters", "bob's enter line at alice's")
        screen = read_display(stage, room, "enter-line")
        if "<#" in screen or "#FF" in screen.upper():
            raise JourneyFailure(f"the enter line shows colour codes: {screen!r}")
    with stage.step("bob posts; alice reads the post"):
        bob.type_into(bob_room, message_input(bob_room), "hello from bob", enter=True)
        wait_for_text(stage, room, r"hello from bob", "bob's post at alice's")
    with stage.step("alice posts; bob reads the post"):
        alice.type_into(room, message_input(room), "hi bob, welcome", enter=True)
        wait_for_text(stage, bob_room, r"hi bob, welcome", "alice's post at bob's")
        stage.picture("lobby")
    with stage.step("a slash command: alice's action reads as one at bob's"):
        alice.type_into(room, message_input(room), "/me waves at everyone", enter=True)
        wait_until(lambda: any(re.search(r"alice\W+waves at everyone", l)
                               for l in display_lines(bob_room)),
                   "alice's action at bob's")
    with stage.step("bob leaves; alice reads his leave line"):
        stage.press(wait_until(lambda: find(bob_room, None, "Leave Chat"), "Leave Chat"))
        answer(bob, r"^Kivora Messenger$", "Yes")
        wait_for_text(stage, room, r"bob\W+leaves", "bob's leave line at alice's")
    with stage.step("the room window fits the screen with its input and Send button"):
        fits_screen(stage, room, [message_input(room), send_button(room)])
        leave = find(room, None, "Leave Chat")
        if leave is not None:
            fits_screen(stage, room, [leave])


def file_dialog(client):
    """The file dialog the client shows, and its name box."""
    def look():
        for w in client.windows():
            box = find(w, "text", re.compile(r"^File name", re.I))
            if box is not None:
                return w, box
        return None
    return wait_until(look, "a file dialog")


def file_dialog_choose(client, path):
    """Chooses a file in the file dialog as a person does: the whole path
    typed into the name box, then Return."""
    window, box = file_dialog(client)
    client.type_into(window, box, path, enter=True)
    return window


def answer(client, title_pattern, button):
    """Presses a button of a message box or dialog whose title matches."""
    def look():
        for w in client.windows():
            if re.search(title_pattern, name_of(w)):
                b = find(w, "push button", re.compile(rf"^&?{button}$"))
                if b is not None:
                    return b
        return None
    client.stage.press(wait_until(look, f"a {button!r} button in a window {title_pattern!r}"))


@journey("file_transfer")
def file_transfer(stage):
    """A 3 MB file from alice to bob, arriving whole and byte for byte, with
    nothing left under a temporary name."""
    with stage.step("alice and bob sign in; alice opens a conversation with bob"):
        alice, bob = two_signed_in(stage)
        pm = open_conversation(alice, "bob")
    payload = os.path.join(stage.folder, "holiday-photos.bin")
    with open(payload, "wb") as f:
        f.write(os.urandom(3 * 1024 * 1024))
    with stage.step("alice chooses Send File and the file"):
        stage.press(wait_until(lambda: find(pm, None, "Send File"), "the Send File button"))
        window, box = file_dialog(alice)
        stage.picture("send-file-dialog")
        first_name = text_of(box)
        file_dialog_choose(alice, payload)
        answer(alice, r"Kivora Messenger", "Yes")
    with stage.step("bob accepts the request and saves the file"):
        bob_pm = bob.window("Private Message - alice", 30)
        answer(bob, r"File Transfer Request", "Accept")
        target = os.path.join(bob.folder, "received-holiday-photos.bin")
        file_dialog_choose(bob, target)
    with stage.step("the file arrives whole at bob's"):
        wait_until(lambda: os.path.exists(target)
                   and stage.sha256(target) == stage.sha256(payload),
                   "the received file with the sent bytes", 60)
        folder = os.path.dirname(target)
        leftovers = [n for n in os.listdir(folder)
                     if n != os.path.basename(target) and "holiday" in n]
        if leftovers:
            raise JourneyFailure(f"partial files left beside the received file: {leftovers}")
        stage.picture("file-received")
    with stage.step("the Send File dialog had started with an empty name box"):
        if first_name.strip():
            raise JourneyFailure(f"the name box started with {first_name!r}, not empty")


def status_box(client):
    """The status text box of the main window: the one editable combo box of
    the contact page (a combo box is named by its text on this desktop)."""
    def look():
        for combo in find_all(client.main, "combo box", None):
            edit = find(combo, "text")
            if edit is not None:
                return edit
        return None
    return wait_until(look, "the status box")


@journey("settings_kept")
def settings_kept(stage):
    """Exit from the menu and SIGTERM both keep what the user set."""
    with stage.step("alice saves her account, signs in and sets a status text"):
        stage.start_localnet()
        alice = stage.client("alice").start()
        main = alice.window(re.compile(r"^Kivora Messenger"))
        alice.type_into(main, find(wait_until(lambda: find(main, None, "Username"), "Username"),
                                   "text"), "alice")
        alice.type_into(main, find(main, "password text", "Password"), "alice")
        stage.press(find(main, "push button", "Save account"))
        stage.press(find(main, "push button", "Login"))
        alice.main = alice.window("Kivora Messenger - alice", 30)
        edit = status_box(alice)
        alice.type_into(alice.main, edit, "Out for lunch", enter=True)
    with stage.step("alice ends the client with Exit from the Messenger menu"):
        alice.menu(alice.main, "Messenger", "Exit")
        answer(alice, r"^Kivora Messenger$", "Yes")
        wait_until(lambda: not alice.running(), "the client to end", 20)
        if alice.proc.returncode != 0:
            raise JourneyFailure(f"the client ended with code {alice.proc.returncode}")
    with stage.step("started again, the account is offered and the status kept"):
        alice.start()
        main = alice.window(re.compile(r"^Kivora Messenger"))
        wait_until(lambda: find(main, "combo box", "alice"), "alice's name offered")
        stage.press(find(main, "push button", "Login"))
        alice.main = alice.window("Kivora Messenger - alice", 30)
        wait_until(lambda: "Out for lunch" in text_of(status_box(alice)),
                   "the status text kept")
    with stage.step("SIGTERM ends the client cleanly and keeps the settings"):
        alice.proc.send_signal(signal.SIGTERM)
        wait_until(lambda: not alice.running(), "the client to end on SIGTERM", 20)
        if alice.proc.returncode != 0:
            raise JourneyFailure(f"SIGTERM ended the client with code {alice.proc.returncode}")
        with open(os.path.join(alice.folder, "Settings.ini"), encoding="cp1252") as f:
            if "[Network]" not in f.read():
                raise JourneyFailure("Settings.ini lost its [Network] section")


def add_contact(client, name, message):
    client.stage.press(wait_until(lambda: find(client.main, "push button", "Add Contact"),
                     "the Add Contact button"))
    dialog = client.window("Add Contact")
    client.type_into(dialog, wait_until(lambda: find(dialog, None, "Username"), "Username"),
                     name)
    client.type_into(dialog, wait_until(lambda: find(dialog, None, "Message"), "Message"),
                     message)
    client.stage.press(wait_until(lambda: find(dialog, "push button", "Add"), "the Add button"))


@journey("contact_requests")
def contact_requests(stage):
    """A contact request accepted, and one refused, each seen from both sides."""
    with stage.step("alice, bob and carol sign in, strangers to each other"):
        stage.start_localnet(contacts={}, extra_args=["--load-accounts", "1"])
        alice = stage.client("alice").start()
        alice.sign_in()
        bob = stage.client("bob").start()
        bob.sign_in()
    with stage.step("alice asks bob; bob sees the request with its message and accepts"):
        add_contact(alice, "bob", "Hi bob, it is alice")
        request = bob.window("Contact Request", 30)
        wait_until(lambda: "Hi bob, it is alice" in text_of(find(request, None,
                                                                 "Request message")),
                   "the request's message")
        stage.picture("contact-request")
        stage.press(find(request, "push button", "Yes, Add Them!"))
    with stage.step("each sees the other in the contact list"):
        contact_item(alice, "bob")
        contact_item(bob, "alice")
    with stage.step("a stranger asks alice; she refuses; the stranger is told"):
        load1 = stage.client("load1").start()
        load1.sign_in()
        add_contact(load1, "alice", "let me in")
        request = alice.window("Contact Request", 30)
        stage.press(find(request, "push button", "No Thanks!"))
        load1.window("Request Denied", 30)
        stage.picture("request-denied")
        if find(alice.main, None, re.compile(r"^load1\b")):
            raise JourneyFailure("the refused stranger is in alice's contact list")


@journey("offline_message")
def offline_message(stage):
    """A message to a contact who is away reaches her at her next sign-in."""
    with stage.step("bob signs in while alice is away"):
        stage.start_localnet()
        bob = stage.client("bob").start()
        bob.sign_in()
    with stage.step("bob writes to alice, who is offline"):
        # The contact list hides offline contacts unless asked; the menu's
        # Send a Private Message reaches anyone by name.
        bob.menu(bob.main, "Messenger", "Send a Private Message")
        ask = bob.window("Send Private Message")
        bob.type_into(ask, find(ask, None, "User to Message"), "alice", enter=True)
        pm = bob.window("Private Message - alice")
        bob.type_into(pm, message_input(pm), "see you tomorrow at nine", enter=True)
    with stage.step("alice signs in and reads the message"):
        alice = stage.client("alice").start()
        alice.sign_in()

        def shown():
            for w in alice.windows():
                if find(w, None, re.compile(r"^(Conversation|Chat display)$")) or \
                        re.search("Offline", name_of(w)):
                    return w
            return None
        window = wait_until(shown, "the offline message at alice's", 30)
        stage.picture("offline-message")
        text = stage.read_region(extents(window), "offline-window")
        if "nine" not in text:
            raise JourneyFailure(f"alice's window does not show bob's message: {text!r}")


def member_row(client, room, name):
    members = wait_until(lambda: find(room, None, "Members"), "the member list")
    return wait_until(lambda: find(members, None, re.compile(rf"^{re.escape(name)}\b")),
                      f"{name} in {client.user}'s member list")


@journey("room_moderation")
def room_moderation(stage):
    """alice makes a room of her own from the room directory, bob joins it,
    and alice kicks him out: bob is told, and alice sees him go."""
    with stage.step("alice and bob sign in"):
        alice, bob = two_signed_in(stage)
    with stage.step("alice opens the directory and creates a room"):
        stage.press(wait_until(lambda: find(alice.main, "push button", "Join Chat"), "Join Chat"))
        rooms = alice.window("Join Chat")
        fits_screen(stage, rooms)
        stage.press(wait_until(lambda: find(rooms, "push button", "Create Your Own Room"),
                         "Create Your Own Room"))
        create = alice.window("Create Room")
        fits_screen(stage, create)
        alice.type_into(create, find(create, None, "Room Name"), "Alices Den")
        alice.type_into(create, find(create, None, "Topic"), "tea and cake")
        stage.press(find(create, "push button", "Create Room"))
        room = alice.window("Alices Den - Chat", 30)
    with stage.step("bob joins alice's room by its name"):
        bob_room = join_room(bob, "Alices Den")
        member_row(alice, room, "bob")
    with stage.step("alice kicks bob from the member list's menu"):
        row = member_row(alice, room, "bob")
        alice.focus_window(room)
        x, y, w, h = extents(row)
        stage.click(x + min(w // 2, 30), y + h // 2)
        stage.click(x + min(w // 2, 30), y + h // 2, button=3)
        at = wait_until(lambda: stage.find_words(["Kick", "User"]),
                        "Kick User in the member menu")
        stage.click(*at)
        answer(alice, r"^Kivora Messenger$", "Yes")
    with stage.step("bob is told he was kicked; alice sees him gone"):
        wait_for_text(stage, bob_room, r"kicked", "the kick notice at bob's")
        stage.picture("kicked")
        members = find(room, None, "Members")
        wait_until(lambda: find(members, None, re.compile(r"^bob\b")) is None,
                   "bob gone from alice's member list")


@journey("room_voice")
def room_voice(stage):
    """Push-to-talk in the lobby: bob's microphone plays a tone, alice hears
    it through her speakers and sees him marked as talking."""
    with stage.step("alice (a quiet microphone) and bob (a tone) join the lobby"):
        stage.start_localnet()
        alice = stage.client("alice", microphone="silence").start()
        alice.sign_in()
        bob = stage.client("bob", microphone="tone").start()
        bob.sign_in()
        room = join_room(alice)
        bob_room = join_room(bob)
        wait_for_text(stage, bob_room, r"Voice: Active", "bob's voice connection")
    with stage.step("alice hears nothing while nobody talks"):
        share = tone_share(stage.record(alice.sound, 2), 440)
        if share > 0.3:
            raise JourneyFailure(f"alice hears a tone ({share:.2f}) before anyone talks")
    with stage.step("bob locks his microphone on; alice hears the tone"):
        stage.press(wait_until(lambda: find(bob_room, "push button", "Lock Mic"), "Lock Mic"))
        shares = []

        def heard():
            shares.append(tone_share(stage.record(alice.sound, 2), 440))
            return shares[-1] > 0.5
        wait_until(heard, "the tone at alice's speakers", 30, interval=0)
    with stage.step("alice sees bob marked as the one talking"):
        wait_until(lambda: find(room, "label", "bob"), "bob named as the talking member")
        alice.focus_window(room)
        stage.picture("bob-talking")
    with stage.step("bob unlocks; the tone stops"):
        stage.press(find(bob_room, "push button", "Lock Mic"))

        def quiet():
            return tone_share(stage.record(alice.sound, 2), 440) < 0.3
        wait_until(quiet, "silence at alice's speakers", 20, interval=0)


def member_menu(stage, client, room, member, words):
    """Chooses an item of a member's menu in the room's member list: the row
    clicked, the menu opened with the right button, the item found on the
    screen (Qt leaves context menus out of the accessibility tree)."""
    row = member_row(client, room, member)
    client.focus_window(room)
    x, y, w, h = extents(row)
    stage.click(x + min(w // 2, 30), y + h // 2)
    stage.click(x + min(w // 2, 30), y + h // 2, button=3)
    at = wait_until(lambda: stage.find_words(words), f"{' '.join(words)} in the member menu")
    stage.click(*at)


def tool(stage, client, window, caption):
    """Presses a control of the room's tool bar. Where the window is too
    narrow to show it, the control is still on the accessibility bus (it has
    moved into the bar's "More tools" menu): it is pressed there, as a screen
    reader user does."""
    shown = find(window, None, caption)
    if shown is not None:
        stage.press(shown)
        return
    def pressed():
        control = find(window, None, caption, showing=False)
        if control is None:
            return False
        press(control)  # the tree may change under it: then it is tried again
        return True
    wait_until(pressed, f"the {caption} tool pressed")


def bright_hues(pixels):
    """How many of the six bright hues (red, yellow, green, cyan, blue,
    magenta) a picture shows in more than a few pixels: colour bars show
    them all, a grey placeholder none."""
    counts = {}
    for r, g, b in pixels:
        hi, lo = max(r, g, b), min(r, g, b)
        if hi < 150 or hi - lo < 100:
            continue
        key = (r > 127, g > 127, b > 127)
        counts[key] = counts.get(key, 0) + 1
    return sum(1 for k, n in counts.items() if n > 20 and k not in ((True,) * 3, (False,) * 3))


@journey("cams")
def cams(stage):
    """bob starts his web cam (the machine's one camera, the test pattern)
    and alice watches it in the lobby."""
    with stage.step("alice and bob ask for video chat on joining, and join the lobby"):
        alice, bob = two_signed_in(stage)
        rooms = {}
        for client in (bob, alice):
            # The preferences' Chat page: video chat comes on with the room.
            client.menu(client.main, "Messenger", "Preferences")
            prefs = client.window("Preferences")
            open_tab(client, prefs, "Chat")
            box = wait_until(lambda: find(prefs, "check box",
                                          "Automatically connect to Video Chat on chat join"),
                             "the automatic video choice")
            if not box.getState().contains(pyatspi.STATE_CHECKED):
                stage.press(box)
            client.focus_window(prefs)
            stage.key("Escape")
            rooms[client.user] = join_room(client)
            client.maximize(rooms[client.user])
            wait_until(lambda: find(rooms[client.user], "push button",
                                    "Start or stop my Web Cam"),
                       f"{client.user}'s web cam controls")
        room, bob_room = rooms["alice"], rooms["bob"]
    with stage.step("bob starts his web cam with the one camera there is"):
        stage.press(find(bob_room, "push button", "Start or stop my Web Cam"))
        answer(bob, r"^Video Chat$", "Yes")
        own = wait_until(lambda: find(bob_room, None, "Picture of bob"), "bob's own tile")
        bob.focus_window(bob_room)
        stage.picture("bob-cam-started")
        wait_until(lambda: bright_hues(stage.pixels(extents(own))) >= 5,
                   "the test pattern in bob's own picture")
    with stage.step("alice views bob's cam from the member menu and sees the pattern"):
        member_menu(stage, alice, room, "bob", ["View", "this", "users", "Web", "Cam"])
        tile = wait_until(lambda: find(room, None, "Picture of bob"), "bob's cam tile")
        alice.focus_window(room)
        wait_until(lambda: bright_hues(stage.pixels(extents(tile))) >= 5,
                   "the test pattern in bob's tile at alice's")
        stage.picture("cam-seen")


@journey("direct_call")
def direct_call(stage):
    """A direct voice call: alice calls, bob answers, and the tone of
    alice's microphone is heard at bob's speakers."""
    with stage.step("alice (a tone as microphone) and bob (a quiet one) sign in"):
        stage.start_localnet()
        alice = stage.client("alice", microphone="tone").start()
        alice.sign_in()
        bob = stage.client("bob", microphone="silence").start()
        bob.sign_in()
    with stage.step("alice calls bob from their conversation"):
        pm = open_conversation(alice, "bob")
        stage.press(wait_until(lambda: find(pm, None, "Call"), "the Call button"))
    with stage.step("bob's conversation rings; he answers"):
        bob_pm = bob.window("Private Message - alice", 30)
        stage.press(wait_until(lambda: find(bob_pm, "push button", "Answer call"),
                               "the Answer button at bob's"))
    with stage.step("the call connects; bob hears the tone of alice's microphone"):
        wait_for_text(stage, bob_pm, r"Connection established", "the call connected at bob's")

        def heard():
            return tone_share(stage.record(bob.sound, 2), 440) > 0.5
        wait_until(heard, "the tone at bob's speakers", 30, interval=0)
        stage.picture("call")


def focused(client):
    """The control that has the keyboard in the client's active window."""
    for w in client.windows():
        if w.getState().contains(pyatspi.STATE_ACTIVE):
            found = find_all(w, None, None)
            for a in found:
                if a.getState().contains(pyatspi.STATE_FOCUSED):
                    return a
    return None


def tab_to(client, role, name, limit=40):
    """Presses Tab until the keyboard is in the named control, as a person
    listening to a screen reader does."""
    for _ in range(limit):
        f = focused(client)
        if f is not None and matches(f, role, name):
            return f
        client.stage.key("Tab")
        time.sleep(0.1)
    raise JourneyFailure(f"Tab never reached {role} {name!r}; last: "
                         f"{role_of(f) if f else None} {name_of(f) if f else None!r}")


@journey("keyboard_only")
@journey("keyboard_only_scale2", screen=(2560, 1440), scale=2)
def keyboard_only(stage):
    """Everything of a first session without the mouse: sign-in, a
    conversation opened, written and closed, a room joined and a post, a
    dialog closed with Escape."""
    with stage.step("sign in with the keyboard: name, Tab, password, Return"):
        stage.start_localnet()
        bob = stage.client("bob").start()
        bob.sign_in()
        alice = stage.client("alice").start()
        main = alice.window(re.compile(r"^Kivora Messenger"))
        alice.focus_window(main)
        wait_until(lambda: focused(alice) is not None
                   and role_of(focused(alice)) in ("text", "combo box"),
                   "the keyboard in the name box at start")
        stage.type_text("alice")
        stage.key("Tab")
        stage.type_text("alice")
        stage.key("Return")
        alice.main = alice.window("Kivora Messenger - alice", 30)
    with stage.step("Tab to the contact list, type bob, Return opens the conversation"):
        contact_item(alice, "bob")
        tab_to(alice, None, "Contacts")
        # Typing a name in a list goes to the row it starts.
        stage.type_text("bob")
        wait_until(lambda: find(alice.main, None, re.compile(r"^bob\b")).getState().contains(
            pyatspi.STATE_SELECTED), "bob chosen in the list")
        stage.key("Return")
        pm = alice.window("Private Message - bob")
    with stage.step("the message box has the keyboard; Return sends"):
        wait_until(lambda: message_input(pm).getState().contains(pyatspi.STATE_FOCUSED),
                   "the keyboard in the message box")
        stage.type_text("typed without a mouse")
        stage.key("Return")
        bob_pm = bob.window("Private Message - alice", 30)
        wait_for_text(stage, bob_pm, r"typed without a mouse", "the message at bob's")
    with stage.step("Ctrl+W closes the conversation"):
        alice.focus_window(pm)
        stage.key("ctrl+w")
        wait_until(lambda: "Private Message - bob" not in alice.window_titles(),
                   "the conversation to close")
    with stage.step("the Messenger menu's Join Chat by its mnemonics (Alt+M, J)"):
        alice.focus_window(alice.main)
        stage.key("alt+m")
        wait_until(lambda: find(alice.main, "menu item", "Join Chat"), "the Messenger menu open")
        stage.key("j")
        rooms = alice.window("Join Chat")
    with stage.step("Escape closes the room directory; opened again, the room box takes Lobby"):
        alice.focus_window(rooms)
        stage.key("Escape")
        wait_until(lambda: "Join Chat" not in alice.window_titles(), "the directory to close")
        stage.press(find(alice.main, "push button", "Join Chat"))
        rooms = alice.window("Join Chat")
        wait_until(lambda: focused(alice) is not None and name_of(focused(alice)) == "Room",
                   "the keyboard in the Room box")
        stage.key("ctrl+a")
        stage.type_text("Lobby")
        stage.key("Return")
        room = alice.window("Lobby - Chat")
    with stage.step("the room's message box has the keyboard; Return posts"):
        wait_until(lambda: message_input(room).getState().contains(pyatspi.STATE_FOCUSED),
                   "the keyboard in the room's message box")
        stage.type_text("hello lobby from the keyboard")
        stage.key("Return")
        wait_for_text(stage, room, r"hello lobby from the keyboard", "the post in the lobby")
    with stage.step("the preferences by their mnemonics (Alt+M, P); Escape closes them"):
        alice.focus_window(alice.main)
        stage.key("alt+m")
        wait_until(lambda: find(alice.main, "menu item", "Preferences"), "the Messenger menu open")
        stage.key("p")
        prefs = alice.window("Preferences")
        alice.focus_window(prefs)
        stage.key("Escape")
        wait_until(lambda: "Preferences" not in alice.window_titles(), "the preferences to close")


def display_lines(window):
    """The lines of a window's chat display as a screen reader reads them:
    the texts under the display's "Chat lines" container."""
    log = wait_until(lambda: find(find_display(window), None, "Chat lines", showing=False),
                     f"the chat lines of {name_of(window)!r} on the accessibility bus")
    def texts(acc):  # in reading order: depth first
        if role_of(acc) in ("label", "static", "text") and acc.childCount == 0:
            return [name_of(acc)]
        return [t for c in children(acc) for t in texts(c)]
    return ["".join(texts(line)).replace("\xa0", " ").strip() for line in children(log)]


def unnamed_controls(window):
    """Controls a screen reader could not name: buttons, boxes and fields
    without a name of their own or a label pointing at them."""
    kinds = ("push button", "toggle button", "check box", "radio button", "text",
             "password text", "combo box", "slider", "spin button", "menu item")
    missing = []
    for a in find_all(window, None, None):
        if role_of(a) not in kinds or name_of(a):
            continue
        if any(r.getRelationType() == pyatspi.RELATION_LABELLED_BY
               for r in a.getRelationSet()):
            continue
        # The text field inside a combo box is named by the box.
        if role_of(a) == "text" and a.parent is not None and role_of(a.parent) == "combo box":
            continue
        missing.append(f"{role_of(a)} at {extents(a)[:2]}")
    return missing


def windows_named_by_title(stage, client):
    """Every shown top-level window is a window (frame or dialog) on the bus,
    named by the title the window manager shows."""
    for w in client.windows():
        if role_of(w) == "notification":  # a pop-up notice, read by its text
            continue
        if role_of(w) not in ("frame", "dialog", "alert"):
            raise JourneyFailure(f"window {name_of(w)!r} reports the role {role_of(w)!r}")
        wid = client.x_window(w)
        title = stage.xdotool("getwindowname", wid).stdout.strip() if wid else None
        if title is not None and title != name_of(w):
            raise JourneyFailure(f"a window titled {title!r} is named {name_of(w)!r} "
                                 "on the accessibility bus")


@journey("screen_reader")
@journey("screen_reader_scale2", screen=(2560, 1440), scale=2)
def screen_reader(stage):
    """What a screen reader user meets: windows that say what they are,
    controls with names, and chat lines read from the displays."""
    with stage.step("alice and bob sign in; the main window is a named window"):
        alice, bob = two_signed_in(stage)
        windows_named_by_title(stage, alice)
        missing = unnamed_controls(alice.main)
        if missing:
            raise JourneyFailure(f"unnamed controls in the main window: {missing}")
    with stage.step("a conversation is a window named by its title, every control named"):
        pm = open_conversation(alice, "bob")
        windows_named_by_title(stage, alice)
        missing = unnamed_controls(pm)
        if missing:
            raise JourneyFailure(f"unnamed controls in the conversation: {missing}")
    with stage.step("bob's message is read from alice's conversation display"):
        bob_pm = open_conversation(bob, "alice")
        bob.type_into(bob_pm, message_input(bob_pm), "can you read this", enter=True)
        wait_until(lambda: any("can you read this" in l for l in display_lines(pm)),
                   "bob's message among alice's chat lines")
    with stage.step("the lobby: a named window, named controls, the enter line read as text"):
        room = join_room(alice)
        windows_named_by_title(stage, alice)
        missing = unnamed_controls(room)
        if missing:
            raise JourneyFailure(f"unnamed controls in the room window: {missing}")
        join_room(bob)
        seen = []

        def enter_line():
            seen[:] = display_lines(room)
            return next((l for l in seen if re.search(r"\bbob\b.*enters", l)), None)
        try:
            line = wait_until(enter_line, "bob's enter line among alice's chat lines")
        except JourneyFailure as e:
            raise JourneyFailure(f"{e}; the last lines read: {seen[-3:]}") from None
        if "<#" in line:
            raise JourneyFailure(f"the enter line reads {line!r}")


def every_window_fits(stage, label):
    """Opens each of the windows a person meets in a first session and checks
    each lies on the screen whole, with its input and Send button where it
    has them; a picture of each is kept."""
    alice, bob = two_signed_in(stage)
    fits_screen(stage, alice.main)
    stage.picture(f"{label}-main")
    pm = open_conversation(alice, "bob")
    fits_screen(stage, pm, [message_input(pm), send_button(pm)])
    stage.picture(f"{label}-conversation")
    alice.menu(alice.main, "Messenger", "Preferences")
    prefs = alice.window("Preferences")
    fits_screen(stage, prefs)
    stage.picture(f"{label}-preferences")
    stage.press(wait_until(lambda: find(alice.main, "push button", "Join Chat"), "Join Chat"))
    rooms = alice.window("Join Chat")
    fits_screen(stage, rooms)
    stage.picture(f"{label}-directory")
    stage.press(find(rooms, "push button", "Create Your Own Room"))
    create = alice.window("Create Room")
    fits_screen(stage, create)
    stage.press(find(create, "push button", "Cancel"))
    room = join_room(alice)
    controls = [message_input(room), send_button(room)]
    leave = find(room, None, "Leave Chat")
    if leave is not None:
        controls.append(leave)
    fits_screen(stage, room, controls)
    stage.picture(f"{label}-room")


@journey("laptop_screen", screen=(1366, 768))
def laptop_screen(stage):
    """On a 1,366 x 768 laptop every window of a first session fits."""
    with stage.step("every window fits the 1,366 x 768 screen"):
        every_window_fits(stage, "laptop")


@journey("hidpi", screen=(2560, 1440), scale=2)
def hidpi(stage):
    """At a scale factor of 2 (a 2,560 x 1,440 screen, 1,280 x 720 in
    points) every window of a first session fits."""
    with stage.step("every window fits the screen at scale factor 2"):
        every_window_fits(stage, "scale-2")


@journey("tray")
def tray(stage):
    """With a notification area on the desktop, the program's icon sits in
    it; its menu joins a room, and brings back the main window closed to it."""
    with stage.step("a notification area on the desktop; alice signs in"):
        stage._spawn(["trayer", "--edge", "bottom", "--align", "left", "--widthtype",
                      "request", "--height", "32", "--SetDockType", "true",
                      "--transparent", "false", "--tint", "0xffffff"], "trayer.log")
        stage.start_localnet()
        alice = stage.client("alice").start()
        alice.sign_in()

    def tray_icon():
        ids = stage.xdotool("search", "--onlyvisible", "--class", "trayer").stdout.split()
        for wid in ids:
            geo = dict(line.split("=", 1) for line in
                       stage.xdotool("getwindowgeometry", "--shell", wid).stdout.split()
                       if "=" in line)
            if int(geo.get("WIDTH", 0)) >= 16:
                return int(geo["X"]) + 16, int(geo["Y"]) + int(geo["HEIGHT"]) // 2
        return None
    with stage.step("the icon's menu joins a room"):
        at = wait_until(tray_icon, "the program's icon in the notification area")
        stage.picture("tray")
        # The icon's menu opens beside it, at the bottom left.
        near_icon = (0, stage.screen[1] - 300, 400, 300)
        stage.click(*at, button=3)
        stage.click(*wait_until(lambda: stage.find_words(["Join", "Chat"], near_icon),
                                "Join Chat in the icon's menu"))
        alice.window("Join Chat")
    with stage.step("the main window closed to the tray comes back from its menu"):
        alice.focus_window(alice.main)
        stage.key("alt+F4")
        wait_until(lambda: "Kivora Messenger - alice" not in alice.window_titles(),
                   "the main window to hide")
        if not alice.running():
            raise JourneyFailure("closing the main window ended the program")
        stage.click(*tray_icon(), button=3)
        stage.click(*wait_until(lambda: stage.find_words(["Show", "Kivora"],
                                                         near_icon),
                                "Show Kivora Messenger in the icon's menu"))
        alice.window("Kivora Messenger - alice")


def labelled(window, caption):
    """The control a label names (a combo box is named by its text on this
    desktop, so it is found through its label, as a screen reader does)."""
    def look():
        label = find(window, "label", caption, showing=False)
        if label is None:
            return None
        for relation in label.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
                return relation.getTarget(0)
        return None
    return wait_until(look, f"the control labelled {caption!r}")


def choose(client, window, combo, item):
    """Chooses an item of a combo box as a person does: the box clicked
    open, the item clicked in its list."""
    client.focus_window(window)
    x, y, w, h = extents(combo)
    client.stage.click(x + w // 2, y + h // 2)
    entry = wait_until(lambda: find(combo, "list item", item), f"{item!r} in the open list")
    x, y, w, h = extents(entry)
    client.stage.click(x + w // 2, y + h // 2)


def open_tab(client, window, caption):
    tab = wait_until(lambda: find(window, "page tab", caption, showing=False),
                     f"the {caption!r} page")
    client.stage.press(tab)
    return tab


@journey("preferences_live")
def preferences_live(stage):
    """Preferences take effect at once: the language switched to Spanish
    relabels the open windows."""
    with stage.step("alice signs in and joins the lobby"):
        stage.start_localnet()
        alice = stage.client("alice").start()
        alice.sign_in()
        room = join_room(alice)
    with stage.step("alice chooses Spanish on the General page"):
        alice.menu(alice.main, "Messenger", "Preferences")
        prefs = alice.window("Preferences")
        open_tab(alice, prefs, "General")
        choose(alice, prefs, labelled(prefs, "Language:"), "Spanish")
        stage.picture("spanish-chosen")
    with stage.step("the contact counter and the room's buttons speak Spanish"):
        wait_until(lambda: find(alice.main, "label", re.compile(r"^Conectados: ")),
                   "the contact counter in Spanish")
        alice.focus_window(room)
        x, y, w, h = extents(room)
        # The captions a person reads on the room's buttons.
        strip = (max(0, x), max(0, y), min(w, stage.screen[0] - max(0, x)), 120)
        wait_until(lambda: "Sombra" in stage.read_region(strip, "room-buttons"),
                   "the room's Shadow button reading Sombra", interval=1)
    with stage.step("a screen reader hears the room's controls in Spanish too"):
        wait_until(lambda: find(room, None, "Sombra", showing=False), "the Shadow tool named Sombra")
        bar = wait_until(lambda: find(room, None, "Formatting"), "the formatting bar")
        wait_until(lambda: find(bar, None, "Negrita"), "the Bold button named Negrita")


@journey("notifications")
def notifications(stage):
    """On a desktop with a notification service, the program's notices go
    to it (where the desktop shows them and keeps Do Not Disturb) instead of
    the program's own pop-ups."""
    with stage.step("the desktop's notification service runs; alice signs in"):
        service = NotificationService()
        stage.start_localnet()
        alice = stage.client("alice").start()
        alice.sign_in()
    with stage.step("bob comes online: alice's desktop is told, no own pop-up shows"):
        bob = stage.client("bob").start()
        bob.sign_in()
        wait_until(lambda: any("bob" in b and "online" in b for b in service.bodies()),
                   "the notice that bob is online at the desktop's service")
        own = [name_of(w) for w in alice.windows() if role_of(w) == "notification"]
        if own:
            raise JourneyFailure(f"the program showed its own pop-ups too: {own}")


def lightness(pixels):
    """The median lightness (0 to 255) of a picture's pixels."""
    values = sorted((max(p) + min(p)) // 2 for p in pixels)
    return values[len(values) // 2] if values else 0


@journey("dark_desktop")
def dark_desktop(stage):
    """On a desktop that prefers dark colours the windows are dark, and the
    chat displays stay readable; a picture of each window is kept."""
    with stage.step("the desktop prefers dark; alice and bob sign in"):
        portal = AppearancePortal()
        alice, bob = two_signed_in(stage)
        stage.picture("dark-main")
        x, y, w, h = extents(find(alice.main, "tree", "Contacts"))
        if lightness(stage.pixels((x, y, w, h))) > 110:
            raise JourneyFailure("the contact list is light on a dark desktop")
    with stage.step("a conversation is dark and its display readable"):
        pm = open_conversation(alice, "bob")
        bob_pm = open_conversation(bob, "alice")
        bob.type_into(bob_pm, message_input(bob_pm), "readable in the dark", enter=True)
        wait_for_text(stage, pm, r"readable in the dark", "bob's message read on the screen")
        stage.picture("dark-conversation")
        for notice in [w for w in alice.windows() if role_of(w) == "notification"]:
            # A pop-up is read by its text: dark on its own light background.
            if stage.read_region(extents(notice), "dark-notice").strip() == "":
                raise JourneyFailure("a pop-up notice cannot be read on a dark desktop")
        x, y, w, h = extents(message_input(pm))
        if lightness(stage.pixels((x, y, w, h))) > 110:
            raise JourneyFailure("the message box is light on a dark desktop")
    with stage.step("the lobby and the preferences, pictured"):
        room = join_room(alice)
        wait_until(lambda: any("Welcome" in l for l in display_lines(room)), "the welcome")
        alice.focus_window(room)
        stage.picture("dark-room")
        alice.menu(alice.main, "Messenger", "Preferences")
        prefs = alice.window("Preferences")
        stage.picture("dark-preferences")
    with stage.step("the other windows of a first session, pictured"):
        open_tab(alice, prefs, "Display")
        stage.press(wait_until(lambda: find(prefs, "push button",
                                            "Advanced Display Customisation"),
                               "Advanced Display Customisation"))
        looks = alice.window("Advanced Display Customisation")
        stage.picture("dark-display-customisation")
        stage.press(find(looks, "push button", "Close"))
        stage.press(find(prefs, "push button", "Close"))
        colour_menu(stage, alice, room, "Up", "Up", "Return")
        effects = alice.window("Special Effects")
        stage.picture("dark-colour-effects")
        stage.press(find(effects, "push button", "Cancel"))
        stage.press(wait_until(lambda: find(alice.main, "push button", "Join Chat"), "Join Chat"))
        rooms = alice.window("Join Chat")
        stage.picture("dark-directory")
        stage.press(find(rooms, "push button", "Create Your Own Room"))
        alice.window("Create Room")
        stage.picture("dark-create-room")


# Rooms: formatting, moderation, display settings ----------------------------

def saturated(stage, client, window, words):
    """The strongly coloured pixels of a phrase as it stands in a window's
    chat display, as a person sees its colour."""
    client.focus_window(window)
    box = wait_until(lambda: stage.words_box(words, extents(find_display(window))),
                     f"{' '.join(words)!r} on {client.user}'s screen")
    left, top, right, bottom = box
    return [p for p in stage.pixels((left, top, right - left, bottom - top))
            if max(p) - min(p) >= 100]


def reds(pixels):
    return sum(1 for r, g, b in pixels if r >= 150 and g < 90 and b < 90)


def blues(pixels):
    return sum(1 for r, g, b in pixels if b >= 150 and r < 90 and g < 90)


def colour_menu(stage, client, room, *keys):
    """Opens the colour menu of the room's own formatting bar and picks an
    item with the keyboard (the menu is a pop-up, outside the tree)."""
    bar = wait_until(lambda: find(room, None, "Formatting"), "the room's formatting bar")
    stage.press(wait_until(lambda: find(bar, None, "Colour"), "the Colour button"))
    time.sleep(0.5)
    stage.key(*keys)


def both_in_lobby(stage, alice, bob):
    room = join_room(alice)
    bob_room = join_room(bob)
    wait_until(lambda: any(re.search(r"\bbob\b.*enters", l) for l in display_lines(room)),
               "bob's enter line at alice's")
    return room, bob_room


@journey("room_formatting")
def room_formatting(stage):
    """The room window's own formatting bar: a colour and bold chosen there
    reach the other member, and so does a colour effect."""
    with stage.step("alice and bob sign in and join the lobby"):
        alice, bob = two_signed_in(stage)
        room, bob_room = both_in_lobby(stage, alice, bob)
    with stage.step("alice picks bold and red in the room's formatting bar and posts"):
        bar = wait_until(lambda: find(room, None, "Formatting"), "the room's formatting bar")
        fits_screen(stage, room, [bar])
        stage.press(wait_until(lambda: find(bar, None, "Bold"), "the Bold button"))
        colour_menu(stage, alice, room, "Down", "Down", "Return")  # black, then red
        alice.type_into(room, message_input(room), "roses are red today", enter=True)
    with stage.step("bob sees alice's post in red"):
        seen = []
        wait_until(lambda: seen.append(reds(saturated(stage, bob, bob_room,
                                                      ["roses", "are", "red", "today"]))) or
                   seen[-1] > 20, "alice's post in red at bob's")
        stage.picture("red-post")
    with stage.step("alice makes a colour effect of red and blue and posts"):
        colour_menu(stage, alice, room, "Up", "Up", "Return")  # Colour Effects
        effects = alice.window("Special Effects")
        for hex_colour in ("FF0000", "0000FF"):
            stage.press(wait_until(lambda: find(effects, None, "Modify internal hex"),
                                   "the hex button"))
            ask = alice.window("Enter new hex colour value")
            alice.type_into(ask, wait_until(lambda: find(ask, "text"), "the hex box"),
                            hex_colour, enter=True)
            stage.press(find(effects, "push button", "Add Colour"))
        stage.press(find(effects, "radio button", "Alternate Colours"))
        stage.picture("colour-effect")
        stage.press(find(effects, "push button", "OK"))
        alice.type_into(room, message_input(room), "stripes of colours arrive", enter=True)
    with stage.step("bob sees the post in red and in blue"):
        def striped():
            pixels = saturated(stage, bob, bob_room, ["stripes", "of", "colours", "arrive"])
            return reds(pixels) > 10 and blues(pixels) > 10
        wait_until(striped, "alice's post in red and blue at bob's")
        stage.picture("colour-effect-seen")
    with stage.step("a tool that does not fit is clicked from More tools: Chat Rooms"):
        more = wait_until(lambda: find(room, "push button", "More tools"), "More tools")
        alice.focus_window(room)
        x, y, w, h = extents(more)
        stage.click(x + w // 2, y + h // 2)
        stage.click(*wait_until(lambda: stage.find_words(["Chat", "Rooms"]),
                                "Chat Rooms in the More tools menu"))
        alice.window("Join Chat")


@journey("network_kick")
def network_kick(stage):
    """A moderation command typed in a room: from someone who is no
    administrator it does nothing; from an administrator it puts the other
    person off the network, who is told, and leaves the room."""
    with stage.step("alice (an administrator) and bob sign in and join the lobby"):
        stage.start_localnet(admins=("alice",))
        alice = stage.client("alice").start()
        alice.sign_in()
        bob = stage.client("bob").start()
        bob.sign_in()
        room, bob_room = both_in_lobby(stage, alice, bob)
    with stage.step("bob types /kick alice: nothing happens to alice"):
        bob.type_into(bob_room, message_input(bob_room), "/kick alice", enter=True)
        time.sleep(4)
        if not alice.running() or any("kicked" in l for l in display_lines(room)):
            raise JourneyFailure("alice was put off by someone who is no administrator")
        member_row(bob, bob_room, "alice")
    with stage.step("alice types /kick bob: bob is disconnected, and gone from the lobby"):
        alice.type_into(room, message_input(room), "/kick bob", enter=True)
        wait_until(lambda: any("You have been disconnected" in l
                               for l in display_lines(bob_room)),
                   "bob's room telling him he was disconnected")
        members = find(room, None, "Members")
        wait_until(lambda: find(members, None, re.compile(r"^bob\b")) is None,
                   "bob gone from alice's member list")
    with stage.step("bob's client does not sign in again by itself"):
        # (The name box is named by the name it holds now.)
        wait_until(lambda: find(bob.main, None, "Password"), "bob's sign-in page")
        time.sleep(8)  # longer than the client waits before it reconnects
        if find(bob.main, None, "Password") is None or \
                "Kivora Messenger - bob" in bob.window_titles():
            raise JourneyFailure("bob's client signed in again after the kick")
        stage.picture("kicked-off")


def post_lines(stage, lines):
    """Types each line and Return in one go, as a fast typist posts line after
    line (lines of letters, digits and blanks)."""
    keys = []
    for line in lines:
        keys += ["space" if c == " " else c for c in line] + ["Return"]
    stage.xdotool("key", "--delay", "12", *keys)


@journey("display_settings")
def display_settings(stage):
    """Display settings reach an open room at once: an own enter line and
    the number of lines the display keeps."""
    with stage.step("alice signs in and joins the lobby"):
        alice, bob = two_signed_in(stage)
        room = join_room(alice)
        wait_until(lambda: any(l.startswith("Welcome to") for l in display_lines(room)),
                   "the welcome")
    with stage.step("alice writes her own enter line in the advanced display settings"):
        alice.menu(alice.main, "Messenger", "Preferences")
        prefs = alice.window("Preferences")
        open_tab(alice, prefs, "Display")
        stage.press(wait_until(lambda: find(prefs, "push button",
                                            "Advanced Display Customisation"),
                               "Advanced Display Customisation"))
        looks = alice.window("Advanced Display Customisation")
        alice.type_into(looks, wait_until(lambda: find(looks, "text", "Enters Message:"),
                                          "the Enters Message box"),
                        "<username> strolls in")
        stage.press(find(looks, "push button", "Close"))
    with stage.step("bob joins; alice's room shows her enter line"):
        join_room(bob)
        wait_until(lambda: any(re.search(r"\bbob\b\W+strolls in", l) for l in display_lines(room)),
                   "'bob strolls in' at alice's")
        stage.picture("own-enter-line")
    with stage.step("alice keeps 200 lines; she and bob post 230: the display holds 200"):
        choose(alice, prefs, labelled(prefs, "Display Line Limit:"), "200")
        # A room sends a person's posts half a second apart: two people
        # fill the display in half the time.
        alice.focus(room, message_input(room))
        post_lines(stage, [f"line {i}" for i in range(1, 116)])
        bob_room = bob.window("Lobby - Chat")
        bob.focus(bob_room, message_input(bob_room))
        post_lines(stage, [f"note {i}" for i in range(1, 116)])
        wait_until(lambda: any(l.endswith("line 115") for l in display_lines(room)) and
                   any(l.endswith("note 115") for l in display_lines(room)),
                   "the last posts shown", 120, interval=5)
        lines = display_lines(room)
        if len(lines) > 200 or any(l.endswith("line 1") for l in lines):
            raise JourneyFailure(f"the display holds {len(lines)} lines, from {lines[0]!r}")
    with stage.step("alice keeps 400 lines again: the display grows past 200"):
        choose(alice, prefs, labelled(prefs, "Display Line Limit:"), "400")
        alice.focus(room, message_input(room))
        post_lines(stage, [f"more {i}" for i in range(1, 31)])
        wait_until(lambda: any(l.endswith("more 30") for l in display_lines(room)),
                   "the last post shown", 60, interval=3)
        if len(display_lines(room)) < 225:
            raise JourneyFailure(f"the display holds {len(display_lines(room))} lines "
                                 "with room for 400")


# Conversations: notices in the room, a refused drop, the lag line -------------

def status_line_says(room, text):
    """Whether the room's status line shows the text: a label read by what
    it says, as a screen reader reads it."""
    return find(room, "label", re.compile(re.escape(text))) is not None


@journey("room_status_line")
def room_status_line(stage):
    """What the conversations hold back is said on the room's status line,
    and the voice lag line is posted only for the person who asked."""
    with stage.step("alice (bob not among her contacts) and bob sign in and join the lobby"):
        stage.start_localnet(contacts={"alice": ["Kivi"], "bob": ["alice", "Kivi"],
                                       "Kivi": ["alice", "bob"]})
        alice = stage.client("alice").start()
        alice.sign_in()
        bob = stage.client("bob").start()
        bob.sign_in()
        room, bob_room = both_in_lobby(stage, alice, bob)
        wait_until(lambda: any("Voice: Active" in l for l in display_lines(bob_room)),
                   "bob's voice connection")
    with stage.step("bob writes; alice takes messages from contacts only (as a new user "
                    "does): refused, and her status line says so"):
        bob_pm = open_conversation(bob, "alice")
        bob.type_into(bob_pm, message_input(bob_pm), "are you there", enter=True)
        wait_until(lambda: status_line_says(room, "Rejected Message From: bob"),
                   "the refusal on alice's status line")
        alice.focus_window(room)
        stage.picture("refusal-notice")
        if "Private Message - bob" in alice.window_titles():
            raise JourneyFailure("the refused message opened a conversation")
    with stage.step("alice takes messages from anyone; bob's six smileys are held, "
                    "and her status line says so"):
        alice.menu(alice.main, "Messenger", "Preferences")
        prefs = alice.window("Preferences")
        open_tab(alice, prefs, "Privacy")
        group = wait_until(lambda: find(prefs, None, "Who can send me private messages"),
                           "the messages rule")
        stage.press(wait_until(lambda: find(group, "radio button", "Anyone"), "Anyone"))
        stage.press(find(prefs, "push button", "Close"))
        bob.type_into(bob_pm, message_input(bob_pm), "hi alice", enter=True)
        pm = alice.window("Private Message - bob", 30)
        wait_for_text(stage, pm, r"hi alice", "bob's greeting at alice's")
        bob.type_into(bob_pm, message_input(bob_pm), ":) :) :) :) :) :)", enter=True)
        wait_until(lambda: status_line_says(room, "PM Smiley Filter: bob Post Blocked"),
                   "the smiley filter's notice on alice's status line")
        alice.focus_window(room)
        stage.picture("smiley-filter-notice")
    with stage.step("bob asks for his voice lag: the lag line is his alone"):
        bob.menu(bob_room, "Tools", "Voice Lag Time")
        wait_until(lambda: any(re.search(r"bob\W+Voice Chat Lag Time: [\d.]+ seconds", l)
                               for l in display_lines(room)), "bob's lag line at alice's")
        time.sleep(3)
        lag_lines = [l for l in display_lines(room) if "Voice Chat Lag Time" in l]
        if len(lag_lines) != 1:
            raise JourneyFailure(f"alice's room shows {len(lag_lines)} lag lines: {lag_lines}")
        alice.focus_window(room)
        stage.picture("lag-line")


@journey("dropped_file")
def dropped_file(stage):
    """A file dropped on a conversation follows the same privacy rule as Send
    File: with files from nobody, the drop is refused with the reason, and
    the other side hears nothing of it."""
    with stage.step("alice and bob sign in; alice lets nobody exchange files with her"):
        alice, bob = two_signed_in(stage)
        alice.menu(alice.main, "Messenger", "Preferences")
        prefs = alice.window("Preferences")
        open_tab(alice, prefs, "Privacy")
        group = wait_until(lambda: find(prefs, None, "Who can send me files"),
                           "the files rule")
        stage.press(wait_until(lambda: find(group, "radio button", "Nobody"), "Nobody"))
        stage.press(find(prefs, "push button", "Close"))
    with stage.step("alice drops a file on her conversation with bob: refused, with the reason"):
        pm = open_conversation(alice, "bob")
        payload = os.path.join(stage.folder, "notes.txt")
        with open(payload, "w") as f:
            f.write("meeting notes\n")
        source = stage.file_to_drag(payload)
        x, y, w, h = extents(find_display(pm))
        stage.drag(source, (x + w // 2, y + h // 2))

        def refusal():
            for window in alice.windows():
                for label in find_all(window, "label", None):
                    if "privacy preferences prevent you from sending a file" in name_of(label):
                        return window
            return None
        box = wait_until(refusal, "the privacy refusal at alice's")
        stage.picture("drop-refused")
        stage.press(find(box, "push button", re.compile(r"^&?OK$")))
    with stage.step("bob is offered nothing"):
        time.sleep(3)
        if any("File Transfer" in t for t in bob.window_titles()):
            raise JourneyFailure("bob was offered the dropped file")
