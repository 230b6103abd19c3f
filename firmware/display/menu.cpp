#include "display/menu.h"

#include "board/board.h"
#include "display/commands.h"
#include "display/link.h"
#include "input/tick.h"
#include "power/rails.h"
#include "power/standby.h"
#include "shared.h"

char buffer[64];
uint8_t menuNum = 0;
uint8_t menuPos = 0;
uint8_t oldMenuPos = 0;
uint8_t maxPos = 4;
bool screenOn = true;

// Ticks a key must be held before it repeats, and before the power key
// puts the device into standby.
constexpr uint8_t holdBound = 63;
constexpr uint8_t standbyHold = 200;

static void unhighlight(uint8_t item)
{
    sendFormatted(buffer, fmtItemColour, item);
}

static void highlight(uint8_t item)
{
    sendFormatted(buffer, fmtItemHighlight, item);
}

static void leaveMenu(void)
{
    sendWhole(buffer, cmdPage0, 9);
    inMenu = false;
    isNeedRestore = true;
}

static void openFirstPage(void)
{
    sendWhole(buffer, cmdPage1, 9);
    inMenu = true;
    menuPos = 0;
    menuNum = 0;
    maxPos = 4;
    unhighlight(oldMenuPos);
    highlight(menuPos);
}

static void moveUp(void)
{
    oldMenuPos = menuPos;
    if (menuPos > 0) {
        menuPos = menuPos - 1;
        unhighlight(oldMenuPos);
        highlight(menuPos);
    }
}

static void moveDown(void)
{
    oldMenuPos = menuPos;
    if (menuPos < maxPos) {
        menuPos = menuPos + 1;
        unhighlight(oldMenuPos);
        highlight(menuPos);
    }
}

static void selectItem(void)
{
    if (menuPos == 0 && menuNum == 0) {
        leaveMenu();
    } else if (menuPos == 4 && menuNum == 0) {
        // "page 2" goes out formatted; its constant has no conversion.
        sendFormatted(buffer, "%s", cmdPage2);
        maxPos = 7;
        menuNum = 1;
        menuPos = 0;
        unhighlight(oldMenuPos);
        highlight(menuPos);
    } else if (menuPos == 0 && menuNum == 1) {
        sendWhole(buffer, cmdPage3, 9);
        maxPos = 3;
        menuNum = 2;
        unhighlight(oldMenuPos);
        highlight(menuPos);
    }
}

static void toggleScreen(void)
{
    if (screenOn) {
        screenOn = false;
        powerCtl(DISP, OFF);
    } else {
        screenOn = true;
        isNeedRestore = true;
        // The display starts on page 0 by itself once powered.
        powerCtl(DISP, ON);
    }
    if (keyTime > standbyHold) {
        standBy();
    }
}

void keyParse(void)
{
    switch (keyPressed) {
    case keyPower:
        if (inMenu) {
            leaveMenu();
        } else {
            toggleScreen();
        }
        break;
    case keyMenu:
        openFirstPage();
        break;
    case keyUp:
        if (inMenu) {
            moveUp();
        }
        break;
    case keyDown:
        if (inMenu) {
            moveDown();
        } else {
            Mute = !Mute;
        }
        break;
    case keySelect:
        if (inMenu) {
            selectItem();
        }
        break;
    default:
        // No key, or several keys at once: no action.
        break;
    }

    // Only the tick handler can end this wait.
    while (!keyReleased && keyTime <= holdBound) {
        spinPoint();
    }
}
