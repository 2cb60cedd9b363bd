#!/usr/bin/env python3
"""Draws the SVG icons of the driving-information panels into plugin/resources/res/icons
and writes the resource list plugin/resources/res.qrc.

Every picture is made of a few plain shapes; its width and height (equal to its view box)
are what the widgets lay out with, so they must not change. Run from the repository root:
    python3 tools/draw_driving_icons.py
The two PNG pictures of the bundle are painted by tools/draw_arrow_notice.cpp.
"""
import math
import os

CYAN = "#00DFFF"
GRAY = "#98999E"
DARK = "#3A3B40"
GREEN = "#2ED573"
RED = "#FF3F3F"
YELLOW = "#FFC43D"
WHITE = "#FFFFFF"
BLUE = "#2F7DF6"
ORANGE = "#FF9F1A"

ICONS = {}


def icon(name, w, h):
    def register(fn):
        ICONS[name] = (w, h, fn)
        return fn
    return register


def many(names, w, h, fn):
    for n in names:
        ICONS[n] = (w, h, fn)


def svg(w, h, body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
            f'width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n{body}</svg>\n')


def text(x, y, s, size, color, weight="bold"):
    return (f'<text x="{x}" y="{y}" font-family="sans-serif" font-size="{size}" font-weight="{weight}" '
            f'fill="{color}" text-anchor="middle">{s}</text>\n')


def arrow_path(cx, cy, length, angle_deg, color, width=3, head=5):
    """A straight arrow from its tail to its head, pointing at angle_deg (0 = up, clockwise)."""
    a = math.radians(angle_deg)
    dx, dy = math.sin(a), -math.cos(a)
    x0, y0 = cx - dx * length / 2, cy - dy * length / 2
    x1, y1 = cx + dx * length / 2, cy + dy * length / 2
    px, py = -dy, dx
    hx, hy = x1 - dx * head, y1 - dy * head
    return (f'<line x1="{x0:.2f}" y1="{y0:.2f}" x2="{hx:.2f}" y2="{hy:.2f}" stroke="{color}" stroke-width="{width}"/>\n'
            f'<polygon points="{x1:.2f},{y1:.2f} {hx + px * head:.2f},{hy + py * head:.2f} '
            f'{hx - px * head:.2f},{hy - py * head:.2f}" fill="{color}"/>\n')


def turn_arrow(w, h, side, color, width=3):
    """A road arrow going up and bending to one side (side -1 left, +1 right)."""
    cx, bottom, mid = w / 2, h - 3, h * 0.45
    ex = cx + side * w * 0.3
    head = min(w, h) * 0.14
    return (f'<path d="M{cx:.1f},{bottom:.1f} L{cx:.1f},{mid:.1f} Q{cx:.1f},{h * 0.28:.1f} {ex - side * head:.1f},{h * 0.28:.1f}" '
            f'fill="none" stroke="{color}" stroke-width="{width}"/>\n'
            f'<polygon points="{ex + side * head * 0.6:.1f},{h * 0.28:.1f} {ex - side * head:.1f},{h * 0.28 - head:.1f} '
            f'{ex - side * head:.1f},{h * 0.28 + head:.1f}" fill="{color}"/>\n')


def u_arrow(w, h, color, width=3):
    r = w * 0.22
    cx = w / 2 + r
    return (f'<path d="M{cx:.1f},{h - 3:.1f} L{cx:.1f},{h * 0.4:.1f} A{r:.1f},{r:.1f} 0 0 0 {cx - 2 * r:.1f},{h * 0.4:.1f} '
            f'L{cx - 2 * r:.1f},{h * 0.62:.1f}" fill="none" stroke="{color}" stroke-width="{width}"/>\n'
            f'<polygon points="{cx - 2 * r:.1f},{h * 0.74:.1f} {cx - 2 * r - 5:.1f},{h * 0.6:.1f} {cx - 2 * r + 5:.1f},{h * 0.6:.1f}" '
            f'fill="{color}"/>\n')


def rounded_box(w, h, stroke, fill="none", r=4, sw=1):
    return (f'<rect x="{sw / 2}" y="{sw / 2}" width="{w - sw}" height="{h - sw}" rx="{r}" ry="{r}" '
            f'fill="{fill}" stroke="{stroke}" stroke-width="{sw}"/>\n')


# ---- small parts ----------------------------------------------------------------------
@icon("trianglePic.svg", 8, 5)
def _(w, h):
    return f'<polygon points="0,0 8,0 4,5" fill="{GRAY}"/>\n'


@icon("arrowPic.svg", 10, 10)
def _(w, h):
    return f'<polygon points="5,0 10,10 5,7 0,10" fill="{CYAN}"/>\n'


@icon("searchPic.svg", 14, 14)
def _(w, h):
    return (f'<circle cx="6" cy="6" r="4.5" fill="none" stroke="{GRAY}" stroke-width="1.6"/>\n'
            f'<line x1="9.3" y1="9.3" x2="13.2" y2="13.2" stroke="{GRAY}" stroke-width="1.8"/>\n')


@icon("carPic.svg", 14, 27)
def _(w, h):
    return (f'<rect x="1" y="1" width="12" height="25" rx="4" ry="4" fill="{CYAN}"/>\n'
            f'<rect x="3" y="6" width="8" height="5" rx="1.5" fill="#14151A"/>\n'
            f'<rect x="3" y="18" width="8" height="4" rx="1.5" fill="#14151A"/>\n')


@icon("questionMarkPic.svg", 16, 16)
def _(w, h):
    return (f'<circle cx="8" cy="8" r="7.2" fill="none" stroke="{GRAY}" stroke-width="1.4"/>\n'
            f'<path d="M5.6,6.2 A2.4,2.4 0 1 1 8.8,8.4 L8,9 L8,10.4" fill="none" stroke="{GRAY}" stroke-width="1.5"/>\n'
            f'<circle cx="8" cy="12.4" r="0.9" fill="{GRAY}"/>\n')


def signal(direction, color):
    def draw(w, h):
        if direction < 0:
            pts = f"0,{h / 2} {w * 0.5},0 {w * 0.5},{h * 0.3} {w},{h * 0.3} {w},{h * 0.7} {w * 0.5},{h * 0.7} {w * 0.5},{h}"
        else:
            pts = f"{w},{h / 2} {w * 0.5},0 {w * 0.5},{h * 0.3} 0,{h * 0.3} 0,{h * 0.7} {w * 0.5},{h * 0.7} {w * 0.5},{h}"
        return f'<polygon points="{pts}" fill="{color}"/>\n'
    return draw


ICONS["leftSignalPic.svg"] = (19, 18, signal(-1, GREEN))
ICONS["rightSignalPic.svg"] = (19, 18, signal(1, GREEN))
ICONS["unLeftSignalPic.svg"] = (19, 18, signal(-1, DARK))
ICONS["unRightSignalPic.svg"] = (19, 18, signal(1, DARK))
ICONS["controlLightSignalPic.svg"] = (27, 19, signal(-1, GREEN))
ICONS["controlRightSignalPic.svg"] = (26, 18, signal(1, GREEN))


@icon("signalPic.svg", 21, 20)
def _(w, h):
    return (f'<polygon points="10.5,1 20,19 1,19" fill="none" stroke="{RED}" stroke-width="2" stroke-linejoin="round"/>\n'
            f'<polygon points="10.5,8 14.5,15.5 6.5,15.5" fill="none" stroke="{RED}" stroke-width="1.5"/>\n')


@icon("gearPic.svg", 21, 23)
def _(w, h):
    # A frame around the chosen gear letter, open in the middle so the letter shows.
    return (f'<rect x="1" y="1" width="19" height="21" rx="3" fill="none" stroke="{CYAN}" stroke-width="1.5"/>\n'
            f'<polygon points="7,23 14,23 10.5,19.5" fill="{CYAN}"/>\n')


@icon("obstaclePic.svg", 22, 24)
def _(w, h):
    return (f'<rect x="2" y="2" width="18" height="20" rx="3" fill="{ORANGE}"/>\n'
            f'<rect x="5" y="6" width="12" height="5" rx="1" fill="#14151A"/>\n')


# ---- dashboard ------------------------------------------------------------------------
def bar_arrow(up, color):
    def draw(w, h):
        if up:
            pts = f"{w / 2},1 {w - 2},{h - 9} {w * 0.64},{h - 9} {w * 0.64},{h - 1} {w * 0.36},{h - 1} {w * 0.36},{h - 9} 2,{h - 9}"
        else:
            pts = f"{w / 2},{h - 1} {w - 2},9 {w * 0.64},9 {w * 0.64},1 {w * 0.36},1 {w * 0.36},9 2,9"
        return f'<polygon points="{pts}" fill="{color}"/>\n'
    return draw


ICONS["brakeUpPic.svg"] = (25, 23, bar_arrow(True, RED))
ICONS["brakeDownPic.svg"] = (25, 23, bar_arrow(False, RED))
ICONS["gasUpPic.svg"] = (25, 23, bar_arrow(True, CYAN))
ICONS["gasDownPic.svg"] = (25, 23, bar_arrow(False, CYAN))


@icon("rulerBarPic.svg", 31, 102)
def _(w, h):
    body = f'<rect x="8" y="1" width="15" height="100" rx="2" fill="#1E1F24" stroke="{DARK}" stroke-width="1"/>\n'
    for i in range(11):
        y = h - 7 - i * 8.7
        length = 6 if i % 5 == 0 else 3
        body += f'<line x1="0" y1="{y:.1f}" x2="{length}" y2="{y:.1f}" stroke="{GRAY}" stroke-width="1"/>\n'
        body += f'<line x1="{w - length}" y1="{y:.1f}" x2="{w}" y2="{y:.1f}" stroke="{GRAY}" stroke-width="1"/>\n'
    return body


@icon("leftGuiderPic.svg", 46, 16)
def _(w, h):
    return (f'<line x1="0" y1="8" x2="36" y2="8" stroke="{RED}" stroke-width="1" stroke-dasharray="3,2"/>\n'
            f'<polygon points="36,2 46,8 36,14" fill="{RED}"/>\n')


@icon("rightGuiderPic.svg", 45, 16)
def _(w, h):
    return (f'<polygon points="0,8 10,2 10,14" fill="{CYAN}"/>\n'
            f'<line x1="10" y1="8" x2="45" y2="8" stroke="{CYAN}" stroke-width="1" stroke-dasharray="3,2"/>\n')


@icon("wheelPic.svg", 112, 114)
def _(w, h):
    cx, cy = 56, 57
    body = f'<circle cx="{cx}" cy="{cy}" r="50" fill="none" stroke="#5A5C63" stroke-width="8"/>\n'
    body += f'<circle cx="{cx}" cy="{cy}" r="16" fill="#2A2B31" stroke="#5A5C63" stroke-width="3"/>\n'
    for angle in (90, 210, 330):
        a = math.radians(angle)
        body += (f'<line x1="{cx + 16 * math.cos(a):.1f}" y1="{cy + 16 * math.sin(a):.1f}" '
                 f'x2="{cx + 47 * math.cos(a):.1f}" y2="{cy + 47 * math.sin(a):.1f}" stroke="#5A5C63" stroke-width="7"/>\n')
    # The mark at 12 o'clock shows how far the wheel is turned.
    body += f'<rect x="{cx - 3}" y="3" width="6" height="10" rx="1" fill="{RED}"/>\n'
    return body


# ---- scene functions ------------------------------------------------------------------
def function_icon(drawer):
    def draw(w, h):
        return drawer(w, h)
    return draw


ICONS["goStraightPic.svg"] = (26, 46, lambda w, h: arrow_path(w / 2, h / 2, h - 4, 0, CYAN, 4, 8))
ICONS["byPassPic.svg"] = (24, 46, lambda w, h: (
    f'<path d="M6,44 L6,30 L18,18 L18,9" fill="none" stroke="{CYAN}" stroke-width="3"/>\n'
    f'<polygon points="18,1 23,10 13,10" fill="{CYAN}"/>\n'))
ICONS["stopPic.svg"] = (30, 46, lambda w, h: (
    f'<rect x="3" y="12" width="24" height="24" rx="3" fill="none" stroke="{RED}" stroke-width="3"/>\n'
    f'<line x1="3" y1="42" x2="27" y2="42" stroke="{RED}" stroke-width="3"/>\n'))
ICONS["startPic.svg"] = (43, 45, lambda w, h: (
    f'<circle cx="21.5" cy="22.5" r="19" fill="none" stroke="{CYAN}" stroke-width="3"/>\n'
    f'<polygon points="16,12 32,22.5 16,33" fill="{CYAN}"/>\n'))
ICONS["summonPic.svg"] = (43, 43, lambda w, h: (
    f'<circle cx="21.5" cy="21.5" r="6" fill="{CYAN}"/>\n'
    f'<circle cx="21.5" cy="21.5" r="13" fill="none" stroke="{CYAN}" stroke-width="2"/>\n'
    f'<circle cx="21.5" cy="21.5" r="20" fill="none" stroke="{CYAN}" stroke-width="2" stroke-dasharray="4,3"/>\n'))
ICONS["keepLanePic.svg"] = (45, 41, lambda w, h: (
    f'<line x1="6" y1="2" x2="6" y2="39" stroke="{GRAY}" stroke-width="3"/>\n'
    f'<line x1="39" y1="2" x2="39" y2="39" stroke="{GRAY}" stroke-width="3"/>\n'
    + arrow_path(22.5, 20.5, 34, 0, CYAN, 4, 7)))
ICONS["idleFuncPic.svg"] = (46, 42, lambda w, h: (
    f'<circle cx="23" cy="21" r="18" fill="none" stroke="{GRAY}" stroke-width="3"/>\n'
    f'<line x1="17" y1="13" x2="17" y2="29" stroke="{GRAY}" stroke-width="4"/>\n'
    f'<line x1="29" y1="13" x2="29" y2="29" stroke="{GRAY}" stroke-width="4"/>\n'))
ICONS["followPic.svg"] = (34, 47, lambda w, h: (
    f'<rect x="9" y="2" width="16" height="14" rx="3" fill="{GRAY}"/>\n'
    f'<rect x="9" y="31" width="16" height="14" rx="3" fill="{CYAN}"/>\n'
    + arrow_path(17, 23.5, 12, 0, CYAN, 2, 4)))
ICONS["mergeLeftPic.svg"] = (28, 46, lambda w, h: turn_arrow(w, h, -1, CYAN, 4))
ICONS["mergeRightPic.svg"] = (28, 46, lambda w, h: turn_arrow(w, h, 1, CYAN, 4))
ICONS["mergeCancelPic.svg"] = (46, 39, lambda w, h: (
    turn_arrow(w, h, -1, GRAY, 4)
    + f'<line x1="28" y1="8" x2="42" y2="22" stroke="{RED}" stroke-width="3"/>\n'
    f'<line x1="42" y1="8" x2="28" y2="22" stroke="{RED}" stroke-width="3"/>\n'))
ICONS["onGoingFuncLeftPic.svg"] = (46, 46, lambda w, h: (
    f'<circle cx="23" cy="23" r="21" fill="none" stroke="{CYAN}" stroke-width="2"/>\n' + turn_arrow(w, h, -1, CYAN, 4)))
ICONS["onGoingFuncRightPic.svg"] = (46, 46, lambda w, h: (
    f'<circle cx="23" cy="23" r="21" fill="none" stroke="{CYAN}" stroke-width="2"/>\n' + turn_arrow(w, h, 1, CYAN, 4)))
ICONS["uTurnPic.svg"] = (46, 45, lambda w, h: u_arrow(w, h, CYAN, 4))
ICONS["avoidPic.svg"] = (46, 44, lambda w, h: (
    f'<rect x="18" y="6" width="12" height="10" rx="2" fill="{ORANGE}"/>\n'
    f'<path d="M24,42 L24,32 Q24,24 36,22 L36,12" fill="none" stroke="{CYAN}" stroke-width="3"/>\n'
    f'<polygon points="36,3 41,13 31,13" fill="{CYAN}"/>\n'))
ICONS["escapePic.svg"] = (23, 39, lambda w, h: (
    rounded_box(w, h, GRAY, sw=2) + turn_arrow(w, h, 1, YELLOW, 3)))

# ---- location types -------------------------------------------------------------------


def location(label):
    def draw(w, h):
        return (f'<path d="M12.5,31 C4,20 2,15 2,11 A10.5,10.5 0 0 1 23,11 C23,15 21,20 12.5,31 Z" fill="{CYAN}"/>\n'
                f'<circle cx="12.5" cy="11" r="7" fill="#14151A"/>\n' + text(12.5, 14, label, 8, CYAN))
    return draw


for n, lab in (("singlePic.svg", "S"), ("fusionPic.svg", "F"), ("rtkPic.svg", "R"), ("visionPic.svg", "V"),
               ("lidarPic.svg", "L"), ("integratedPic.svg", "I")):
    ICONS[n] = (25, 32, location(lab))

# ---- lane types -----------------------------------------------------------------------


def lane(label, color=CYAN):
    def draw(w, h):
        return (rounded_box(w, h, color, sw=1.5)
                + text(w / 2, h / 2 + 4, label, min(12, h * 0.35), color))
    return draw


for n, w, h, lab in (("normalPic.svg", 34, 33, "N"), ("emergencyPic.svg", 34, 33, "EM"),
                     ("constructingPic.svg", 34, 33, "CON"), ("variablePic.svg", 34, 33, "VAR"),
                     ("busLanePic.svg", 34, 34, "BUS"), ("brtPic.svg", 40, 27, "BRT"),
                     ("accessPic.svg", 30, 33, "IN"), ("exitPic.svg", 30, 33, "OUT"),
                     ("rampLinkPic.svg", 25, 34, "R"), ("parkingAreaPic.svg", 27, 33, "P"),
                     ("parkingEntrancePic.svg", 27, 33, "P+"), ("tidalLanePic.svg", 40, 37, "TID"),
                     ("disappearPic.svg", 47, 38, "END"), ("newLanePic.svg", 48, 37, "NEW"),
                     ("laneTypeUnknownPic.svg", 52, 33, "?")):
    ICONS[n] = (w, h, lane(lab, GRAY if n == "laneTypeUnknownPic.svg" else CYAN))


def lane_change(ok, kind):
    def draw(w, h):
        color = GREEN if ok else GRAY
        body = (f'<circle cx="17" cy="17" r="15.5" fill="none" stroke="{color}" stroke-width="2"/>\n')
        if kind == "change":
            body += (f'<path d="M12,27 L12,17 L22,11 L22,7" fill="none" stroke="{color}" stroke-width="2.5"/>\n'
                     f'<polygon points="22,3 26,9 18,9" fill="{color}"/>\n')
        else:
            body += (f'<line x1="11" y1="7" x2="11" y2="27" stroke="{color}" stroke-width="2" stroke-dasharray="3,2"/>\n'
                     + arrow_path(20, 17, 18, 0, color, 2.5, 4))
        if not ok:
            body += f'<line x1="6" y1="28" x2="28" y2="6" stroke="{RED}" stroke-width="2.5"/>\n'
        return body
    return draw


ICONS["canChangeLanePic.svg"] = (34, 34, lane_change(True, "change"))
ICONS["cannotChangeLanePic.svg"] = (34, 34, lane_change(False, "change"))
ICONS["canDriveByLanePic.svg"] = (34, 34, lane_change(True, "drive"))
ICONS["cannotDriveByLanePic.svg"] = (34, 34, lane_change(False, "drive"))

# ---- intersections --------------------------------------------------------------------


def intersection(lines):
    def draw(w, h):
        body = ""
        for (x0, y0, x1, y1) in lines:
            body += (f'<line x1="{x0 * w:.1f}" y1="{y0 * h:.1f}" x2="{x1 * w:.1f}" y2="{y1 * h:.1f}" '
                     f'stroke="{GRAY}" stroke-width="5" stroke-linecap="round"/>\n')
        return body
    return draw


ICONS["intersectionTJunctionPic.svg"] = (36, 33, intersection([(0.1, 0.2, 0.9, 0.2), (0.5, 0.2, 0.5, 0.9)]))
ICONS["intersectionYJunctionPic.svg"] = (36, 33, intersection([(0.5, 0.5, 0.5, 0.92), (0.5, 0.5, 0.12, 0.1), (0.5, 0.5, 0.88, 0.1)]))
ICONS["intersectionCrossroadsPic.svg"] = (37, 33, intersection([(0.1, 0.5, 0.9, 0.5), (0.5, 0.08, 0.5, 0.92)]))
ICONS["intersectionMisalignedTPic.svg"] = (37, 33, intersection([(0.5, 0.08, 0.5, 0.92), (0.1, 0.35, 0.5, 0.35), (0.5, 0.65, 0.9, 0.65)]))
ICONS["intersectionMisalignedYPic.svg"] = (37, 33, intersection([(0.5, 0.08, 0.5, 0.92), (0.1, 0.1, 0.5, 0.4), (0.5, 0.6, 0.9, 0.9)]))
ICONS["intersectionMultiFolksPic.svg"] = (37, 33, intersection([(0.1, 0.5, 0.9, 0.5), (0.5, 0.08, 0.5, 0.92), (0.15, 0.12, 0.85, 0.88)]))
ICONS["intersectionObliquePic.svg"] = (37, 33, intersection([(0.1, 0.5, 0.9, 0.5), (0.25, 0.08, 0.75, 0.92)]))


@icon("intersectionRoundAboutPic.svg", 37, 33)
def _(w, h):
    return (f'<circle cx="18.5" cy="16.5" r="8" fill="none" stroke="{GRAY}" stroke-width="4"/>\n'
            + intersection([(0.5, 0.0, 0.5, 0.24), (0.5, 0.76, 0.5, 1.0), (0.0, 0.5, 0.28, 0.5), (0.72, 0.5, 1.0, 0.5)])(w, h))


@icon("intersectionUnknownPic.svg", 37, 33)
def _(w, h):
    return rounded_box(w, h, DARK, sw=2) + text(18.5, 22, "?", 16, GRAY)


# ---- traffic lights -------------------------------------------------------------------


def traffic_light(lit):
    def draw(w, h):
        body = f'<rect x="1" y="1" width="35" height="102" rx="8" fill="#202127" stroke="{DARK}" stroke-width="2"/>\n'
        for i, color in enumerate((RED, YELLOW, GREEN)):
            cy = 20 + i * 32
            fill = color if color == lit else "#2E3036"
            body += f'<circle cx="18.5" cy="{cy}" r="13" fill="{fill}"/>\n'
        return body
    return draw


ICONS["trafficLightPic.svg"] = (37, 104, traffic_light(None))
ICONS["redPic.svg"] = (37, 104, traffic_light(RED))
ICONS["yellowPic.svg"] = (37, 104, traffic_light(YELLOW))
ICONS["greenPic.svg"] = (37, 104, traffic_light(GREEN))
ICONS["trafficLightTypePic.svg"] = (37, 104, lambda w, h: (
    f'<rect x="1" y="1" width="35" height="102" rx="8" fill="#202127" stroke="{DARK}" stroke-width="2"/>\n'))


def light_type(parts):
    def draw(w, h):
        body = ""
        if "straight" in parts:
            body += arrow_path(18.5, 52, 36, 0, CYAN, 3, 6)
        if "left" in parts:
            body += (f'<path d="M18.5,70 L18.5,50 Q18.5,40 8,40" fill="none" stroke="{CYAN}" stroke-width="3"/>\n'
                     f'<polygon points="3,40 10,34 10,46" fill="{CYAN}"/>\n')
        if "around" in parts:
            body += (f'<path d="M20,70 L20,44 A6,6 0 0 0 8,44 L8,56" fill="none" stroke="{CYAN}" stroke-width="3"/>\n'
                     f'<polygon points="8,63 3,55 13,55" fill="{CYAN}"/>\n')
        return body
    return draw


ICONS["straightPic.svg"] = (37, 104, light_type({"straight"}))
ICONS["turnLeftPic.svg"] = (37, 104, light_type({"left"}))
ICONS["turnAroundPic.svg"] = (37, 104, light_type({"around"}))
ICONS["turnLeftAroundPic.svg"] = (37, 104, light_type({"left", "around"}))
ICONS["turnAroundStraightPic.svg"] = (37, 104, light_type({"around", "straight"}))
ICONS["turnLeftStraightPic.svg"] = (37, 104, light_type({"left", "straight"}))
ICONS["turnLeftAroundStraightPic.svg"] = (37, 104, light_type({"left", "around", "straight"}))


@icon("speedLimitPic.svg", 42, 42)
def _(w, h):
    return (f'<circle cx="21" cy="21" r="20" fill="{WHITE}"/>\n'
            f'<circle cx="21" cy="21" r="17.5" fill="none" stroke="{RED}" stroke-width="4"/>\n')

# ---- traffic signs --------------------------------------------------------------------


def warning(glyph):
    def draw(w, h):
        return (f'<polygon points="27,2 52,47 2,47" fill="{YELLOW}" stroke="#14151A" stroke-width="2.5" stroke-linejoin="round"/>\n'
                + glyph(w, h))
    return draw


def glyph_text(s, size=13):
    return lambda w, h: text(27, 40, s, size, "#14151A")


def glyph_lines(lines, width=3.5):
    def draw(w, h):
        body = ""
        for (x0, y0, x1, y1) in lines:
            body += (f'<line x1="{x0}" y1="{y0}" x2="{x1}" y2="{y1}" stroke="#14151A" stroke-width="{width}" '
                     f'stroke-linecap="round"/>\n')
        return body
    return draw


WARNINGS = {
    "crossroadPic.svg": glyph_lines([(27, 18, 27, 42), (16, 32, 38, 32)]),
    "tJunctionPic.svg": glyph_lines([(17, 22, 37, 22), (27, 22, 27, 42)]),
    "yJunctionPic.svg": glyph_lines([(27, 32, 27, 43), (27, 32, 19, 20), (27, 32, 35, 20)]),
    "roundaboutPic.svg": lambda w, h: f'<circle cx="27" cy="33" r="7" fill="none" stroke="#14151A" stroke-width="3"/>\n',
    "seriesBendsPic.svg": lambda w, h: '<path d="M24,43 Q34,37 24,31 Q14,25 27,18" fill="none" stroke="#14151A" stroke-width="3"/>\n',
    "uphillPic.svg": glyph_lines([(14, 42, 38, 24), (38, 24, 38, 42)]),
    "downhillPic.svg": glyph_lines([(16, 24, 40, 42), (16, 24, 16, 42)]),
    "alertPeoplePic.svg": lambda w, h: ('<circle cx="27" cy="20" r="3" fill="#14151A"/>\n'
                                        + glyph_lines([(27, 24, 27, 34), (27, 34, 22, 43), (27, 34, 32, 43), (21, 28, 33, 28)])(w, h)),
    "alertChildrenPic.svg": lambda w, h: ('<circle cx="21" cy="22" r="2.5" fill="#14151A"/><circle cx="33" cy="25" r="2" fill="#14151A"/>\n'
                                          + glyph_lines([(21, 25, 21, 35), (21, 35, 18, 43), (21, 35, 24, 43),
                                                         (33, 28, 33, 36), (33, 36, 31, 43), (33, 36, 35, 43)], 2.5)(w, h)),
    "watchLightsPic.svg": lambda w, h: ('<rect x="23" y="17" width="8" height="24" rx="3" fill="#14151A"/>\n'
                                        f'<circle cx="27" cy="22" r="2.3" fill="{RED}"/><circle cx="27" cy="29" r="2.3" fill="{YELLOW}"/>'
                                        f'<circle cx="27" cy="36" r="2.3" fill="{GREEN}"/>\n'),
    "villagePic.svg": lambda w, h: '<polygon points="17,32 27,22 37,32 37,42 17,42" fill="#14151A"/>\n',
    "tunnelPic.svg": lambda w, h: '<path d="M16,43 L16,32 A11,11 0 0 1 38,32 L38,43 L33,43 L33,33 A6,6 0 0 0 21,33 L21,43 Z" fill="#14151A"/>\n',
    "accidentAreaPic.svg": glyph_lines([(19, 24, 35, 42), (35, 24, 19, 42)]),
    "slowDownPic.svg": glyph_text("SLOW", 9),
    "detourBothPic.svg": glyph_lines([(27, 43, 27, 33), (27, 33, 18, 24), (27, 33, 36, 24)]),
    "detourLeftPic.svg": glyph_lines([(30, 43, 30, 31), (30, 31, 18, 24)]),
    "detourRightPic.svg": glyph_lines([(24, 43, 24, 31), (24, 31, 36, 24)]),
    "roadConstructionPic.svg": lambda w, h: ('<circle cx="22" cy="22" r="3" fill="#14151A"/>\n'
                                             + glyph_lines([(22, 26, 26, 36), (26, 36, 20, 43), (24, 30, 34, 28), (31, 38, 38, 43)])(w, h)),
    "dangerousPic.svg": glyph_text("!", 22),
}
for n, g in WARNINGS.items():
    ICONS[n] = (54, 49, warning(g))


def prohibition(glyph, w=55, h=54):
    def draw(ww, hh):
        cx, cy = ww / 2, hh / 2
        return (f'<circle cx="{cx}" cy="{cy}" r="{min(ww, hh) / 2 - 1}" fill="{WHITE}"/>\n'
                f'<circle cx="{cx}" cy="{cy}" r="{min(ww, hh) / 2 - 4}" fill="none" stroke="{RED}" stroke-width="5"/>\n'
                + glyph(cx, cy)
                + f'<line x1="{cx - 15}" y1="{cy - 15}" x2="{cx + 15}" y2="{cy + 15}" stroke="{RED}" stroke-width="4"/>\n')
    return draw


def dark_arrow(angle):
    return lambda cx, cy: arrow_path(cx, cy, 24, angle, "#14151A", 3.5, 6)


def dark_turn(side):
    def draw(cx, cy):
        ex = cx + side * 10
        return (f'<path d="M{cx},{cy + 12} L{cx},{cy} Q{cx},{cy - 6} {ex - side * 4},{cy - 6}" fill="none" stroke="#14151A" stroke-width="3.5"/>\n'
                f'<polygon points="{ex + side * 3},{cy - 6} {ex - side * 4},{cy - 12} {ex - side * 4},{cy}" fill="#14151A"/>\n')
    return draw


PROHIBITIONS = {
    "noHonkingPic.svg": lambda cx, cy: (f'<polygon points="{cx - 10},{cy - 4} {cx - 4},{cy - 4} {cx + 4},{cy - 10} {cx + 4},{cy + 10} '
                                        f'{cx - 4},{cy + 4} {cx - 10},{cy + 4}" fill="#14151A"/>\n'),
    "noLeftPic.svg": dark_turn(-1),
    "noRightPic.svg": dark_turn(1),
    "noLeftRightPic.svg": lambda cx, cy: dark_turn(-1)(cx, cy) + dark_turn(1)(cx, cy),
    "noOvertakingPic.svg": lambda cx, cy: (f'<rect x="{cx - 12}" y="{cy - 6}" width="9" height="14" rx="2" fill="#14151A"/>\n'
                                           f'<rect x="{cx + 3}" y="{cy - 6}" width="9" height="14" rx="2" fill="{RED}"/>\n'),
    "noStraightPic.svg": dark_arrow(0),
    "noStraightLeftPic.svg": lambda cx, cy: dark_arrow(0)(cx + 3, cy) + dark_turn(-1)(cx, cy),
    "noTruckPic.svg": lambda cx, cy: (f'<rect x="{cx - 13}" y="{cy - 7}" width="17" height="12" fill="#14151A"/>\n'
                                      f'<rect x="{cx + 5}" y="{cy - 3}" width="8" height="8" fill="#14151A"/>\n'
                                      f'<circle cx="{cx - 8}" cy="{cy + 8}" r="3" fill="#14151A"/><circle cx="{cx + 8}" cy="{cy + 8}" r="3" fill="#14151A"/>\n'),
    "noUTurnPic.svg": lambda cx, cy: (f'<path d="M{cx + 6},{cy + 12} L{cx + 6},{cy - 3} A6,6 0 0 0 {cx - 6},{cy - 3} L{cx - 6},{cy + 4}" '
                                      f'fill="none" stroke="#14151A" stroke-width="3.5"/>\n'
                                      f'<polygon points="{cx - 6},{cy + 11} {cx - 11},{cy + 3} {cx - 1},{cy + 3}" fill="#14151A"/>\n'),
}
for n, g in PROHIBITIONS.items():
    ICONS[n] = (55, 54, prohibition(g))


@icon("noEntryPic.svg", 54, 54)
def _(w, h):
    return (f'<circle cx="27" cy="27" r="26" fill="{RED}"/>\n'
            f'<rect x="11" y="23" width="32" height="8" fill="{WHITE}"/>\n')


@icon("noThoroughfarePic.svg", 54, 54)
def _(w, h):
    return (f'<circle cx="27" cy="27" r="26" fill="{WHITE}"/>\n'
            f'<circle cx="27" cy="27" r="22.5" fill="none" stroke="{RED}" stroke-width="6"/>\n')


def keep(side):
    def draw(w, h):
        return (f'<circle cx="27" cy="27" r="26" fill="{BLUE}"/>\n'
                + arrow_path(27, 27, 30, side * 135, WHITE, 4, 8))
    return draw


ICONS["keepLeftPic.svg"] = (54, 54, keep(-1))
ICONS["keepRightPic.svg"] = (54, 54, keep(1))

# ---- boxes, frames, lane picture ------------------------------------------------------


@icon("framePic.svg", 100, 41)
def _(w, h):
    return rounded_box(w, h, "#3C3E45", "#1A1B20", 6, 1.5)


for n, w, h in (("topicsBoxPic.svg", 295, 64), ("tfBoxPic.svg", 295, 78), ("offsetBoxPic.svg", 295, 148)):
    ICONS[n] = (w, h, lambda ww, hh: rounded_box(ww, hh, "#3C3E45", "#1A1B20", 6, 1.5))


@icon("lanePic.svg", 321, 86)
def _(w, h):
    body = f'<rect x="0" y="0" width="321" height="86" fill="#1A1B20"/>\n'
    body += f'<line x1="2" y1="0" x2="2" y2="86" stroke="{GRAY}" stroke-width="3"/>\n'
    body += f'<line x1="319" y1="0" x2="319" y2="86" stroke="{GRAY}" stroke-width="3"/>\n'
    for x in (107, 214):
        body += f'<line x1="{x}" y1="0" x2="{x}" y2="86" stroke="{GRAY}" stroke-width="2" stroke-dasharray="10,8"/>\n'
    return body


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plugin", "resources")
    out = os.path.join(root, "res", "icons")
    os.makedirs(out, exist_ok=True)
    for name, (w, h, fn) in sorted(ICONS.items()):
        with open(os.path.join(out, name), "w", encoding="utf-8") as f:
            f.write(svg(w, h, fn(w, h)))
    names = sorted(ICONS) + ["arrowNotice.png", "arrowNoticeGray.png"]
    assert len(names) == 124, len(names)
    with open(os.path.join(root, "res.qrc"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/config">\n')
        f.write('  <file alias="panel.ini">res/config/panel.ini</file>\n')
        f.write('  <file alias="wheel.qss">res/config/wheel.qss</file>\n</qresource>\n')
        f.write('<qresource prefix="/icons">\n')
        for n in sorted(names):
            f.write(f'  <file alias="{n}">res/icons/{n}</file>\n')
        f.write('</qresource>\n</RCC>\n')


if __name__ == "__main__":
    main()
