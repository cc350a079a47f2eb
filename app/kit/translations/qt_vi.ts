<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The Vietnamese texts of the parts of Qt that the player shows: its file dialog and the
     standard buttons of its dialogs. Compiled by lrelease into the control kit. -->
<TS version="2.1" language="vi_VN" sourcelanguage="en">
<context>
    <name>QFileDialog</name>
    <message>
        <source>Look in:</source>
        <translation>Tìm Trong:</translation>
    </message>
    <message>
        <source>File &amp;name:</source>
        <translation>&amp;Tên File:</translation>
    </message>
    <message>
        <source>Files of type:</source>
        <translation>Loại File:</translation>
    </message>
    <message>
        <source>Directory:</source>
        <translation>Thư Mục:</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Mở</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Lưu</translation>
    </message>
    <message>
        <source>&amp;Choose</source>
        <translation>&amp;Chọn</translation>
    </message>
    <message>
        <source>&amp;Rename</source>
        <translation>Đổi &amp;Tên</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Xóa</translation>
    </message>
    <message>
        <source>&amp;New Folder</source>
        <translation>Thư Mục &amp;Mới</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Thư Mục Mới</translation>
    </message>
    <message>
        <source>Show &amp;hidden files</source>
        <translation>Hiện File &amp;Ẩn</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Tất Cả File (*)</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Quay Lại</translation>
    </message>
    <message>
        <source>Go back</source>
        <translation>Quay Lại Thư Mục Trước</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Đi Tiếp</translation>
    </message>
    <message>
        <source>Go forward</source>
        <translation>Đi Tiếp Tới Thư Mục Sau</translation>
    </message>
    <message>
        <source>Parent Directory</source>
        <translation>Thư Mục Cha</translation>
    </message>
    <message>
        <source>Go to the parent directory</source>
        <translation>Lên Thư Mục Cha</translation>
    </message>
    <message>
        <source>Create New Folder</source>
        <translation>Tạo Thư Mục Mới</translation>
    </message>
    <message>
        <source>Create a New Folder</source>
        <translation>Tạo Một Thư Mục Mới</translation>
    </message>
    <message>
        <source>List View</source>
        <translation>Xem Dạng Danh Sách</translation>
    </message>
    <message>
        <source>Change to list view mode</source>
        <translation>Chuyển Sang Xem Dạng Danh Sách</translation>
    </message>
    <message>
        <source>Detail View</source>
        <translation>Xem Chi Tiết</translation>
    </message>
    <message>
        <source>Change to detail view mode</source>
        <translation>Chuyển Sang Xem Chi Tiết</translation>
    </message>
    <message>
        <source>Sidebar</source>
        <translation>Thanh Bên</translation>
    </message>
    <message>
        <source>List of places and bookmarks</source>
        <translation>Danh Sách Nơi Lưu Và Dấu Trang</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Directories</source>
        <translation>Thư Mục</translation>
    </message>
    <message>
        <source>Recent Places</source>
        <translation>Nơi Mở Gần Đây</translation>
    </message>
    <message>
        <source>%1
Directory not found.
Please verify the correct directory name was given.</source>
        <translation>%1
Không Tìm Thấy Thư Mục.
Hãy Kiểm Tra Lại Tên Thư Mục.</translation>
    </message>
    <message>
        <source>%1
File not found.
Please verify the correct file name was given.</source>
        <translation>%1
Không Tìm Thấy File.
Hãy Kiểm Tra Lại Tên File.</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 Đã Có.
Bạn Có Muốn Thay Thế Không?</translation>
    </message>
    <message>
        <source>'%1' is write protected.
Do you want to delete it anyway?</source>
        <translation>'%1' Đang Được Chống Ghi.
Bạn Vẫn Muốn Xóa?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete '%1'?</source>
        <translation>Bạn Có Chắc Muốn Xóa '%1'?</translation>
    </message>
    <message>
        <source>Could not delete directory.</source>
        <translation>Không Xóa Được Thư Mục.</translation>
    </message>
</context>
<context>
    <name>QFileSystemModel</name>
    <message>
        <source>Name</source>
        <translation>Tên</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Kích Thước</translation>
    </message>
    <message>
        <source>Type</source>
        <comment>All other platforms</comment>
        <translation>Loại</translation>
    </message>
    <message>
        <source>Date Modified</source>
        <translation>Ngày Sửa</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>Máy Tính</translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Drive</source>
        <translation>Ổ Đĩa</translation>
    </message>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Thư Mục</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>Đồng Ý</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Mở</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Lưu</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Hủy</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Đóng</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Có</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Không</translation>
    </message>
</context>
</TS>
