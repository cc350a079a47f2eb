// The application's icons, drawn as vector paths on a 24-unit grid so that they stay sharp at
// every UI zoom. paintIcon fills the square `box` (the icon is centred in the shorter side).
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

enum class AppIcon {
  None,
  CheckCircle,
  Dangerous,
  Warning,
  Info,
  Close,
  Add,
  Sync,
  Checklist,
  ArrowBack,
  AspectRatio,
  Memory,
  Star,
  GridView,
  ViewList,
  Check,
  Delete,
  Logout,
  Devices,
  FileCopy,
  Apple,
  Public,
  Support,
  Gamepad,
  Keyboard,
  Tune,
  Sweep,
  Vibration,
  BookmarkAdd,
  DoneAll,
  Visibility,
  RestartAlt,
  Settings,
  Folder,
  Refresh,
  Person,
  ChevronRight,
  Menu,
  StopCircle,
  PlayCircle,
  Edit,
  Send,
  Save,
  Help,
  Lock,
  Moon,
  Sun,
  DropDown,
  Download,
  SystemUpdate,
  Hourglass,
  // The play page's chrome.
  KeyboardHide,
  MoreVert,
  Move,
  Flag,
  Replay,
  History,
  ZoomIn,
  ScreenRotation,
  Dashboard,
  Login,
  OpenInNew,
  FileOpen,
  // The account pages.
  VisibilityOff,
  Mail,
  Shield,
  PersonAdd,
  PersonOutline,
  Notifications,
  ManageAccounts,
  Pin,
  ErrorOutline,
};

void paintIcon(QPainter& p, AppIcon icon, const QRectF& box, const QColor& colour);
// The application's own mark (a green rounded square with a phone and a play sign), used by
// the about box and page headers.
void paintAppLogo(QPainter& p, const QRectF& box, double cornerRadius);
