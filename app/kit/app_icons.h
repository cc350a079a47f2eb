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
  // The cloud tabs' cards.
  EventBusy,
  Pause,
  Storage,
  Alarm,
  LibraryAdd,
  Monitor,
  RamStick,
  // The play page's chrome.
  KeyboardHide,
  // "Cài Đặt Bàn Phím": the keyboard in the given colour with a badge over its lower right
  // corner, a green disc ringed in the theme's surface colour holding a white gear.
  KeypadSettingsIcon,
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
  // The home's tabs: a filled form for the selected tab, an outlined one for the others.
  GamepadOutline,
  Cloud,
  CloudOutline,
  PlayCircleOutline,
  PersonOutline,
  SettingsOutline,
  UploadFile,
  Upgrade,
  DeleteForever,
  // The service's notices.
  Bell,
  Megaphone,
  Gift,
  Fire,
  Heart,
  Wrench,
  Calendar,
  // The account pages.
  VisibilityOff,
  Mail,
  Shield,
  PersonAdd,
  Notifications,
  ManageAccounts,
  Pin,
  ErrorOutline,
  // The cloud pages.
  CloudSync,
  CloudOff,
  FolderZip,
  Power,
  // The settings page's "follow the system" theme: a sun with an A.
  BrightnessAuto,
};

void paintIcon(QPainter& p, AppIcon icon, const QRectF& box, const QColor& colour);
// The application's own mark (a green rounded square with a phone and a play sign), used by
// the about box and page headers.
void paintAppLogo(QPainter& p, const QRectF& box, double cornerRadius);
