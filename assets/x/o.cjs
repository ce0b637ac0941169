/* Kelvane skin: a Qt style sheet. Remove this file to get the plain look.
   Every rule that sets a background sets its text colour too, and a selection both of its
   colours: the desktop's palette may be dark, and its light text would vanish here. */

QWidget#Form1 {
    background-color: #eef2f6;
    color: #1f2d3d;
}

QGroupBox {
    border: 1px solid #b8c4d0;
    border-radius: 4px;
    margin-top: 8px;
    background-color: #f7f9fb;
    color: #1f2d3d;
}

QGroupBox::title {
    subcontrol-origin: margin;
    left: 8px;
    padding: 0 3px;
    color: #1f4e79;
}

QRadioButton {
    background: transparent;
    color: #1f2d3d;
    spacing: 6px;
    border: 1px solid transparent;
}

/* The keyboard's place is seen on every control: a dotted frame round the focused option. */
QRadioButton:focus {
    border: 1px dotted #1f4e79;
}

QRadioButton::indicator {
    width: 11px;
    height: 11px;
    border: 1px solid #1f4e79;
    border-radius: 6px;
    background-color: #ffffff;
}

QRadioButton::indicator:checked {
    background-color: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,
                                      stop:0 #2b6cb0, stop:0.55 #2b6cb0, stop:0.65 #ffffff);
}

QPushButton {
    color: #ffffff;
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3d7fc1, stop:1 #2b6cb0);
    border: 1px solid #1f4e79;
    border-radius: 4px;
}

QPushButton:hover {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4f91d3, stop:1 #3479c0);
}

QPushButton:pressed {
    background-color: #1f4e79;
}

QPushButton:focus {
    border: 1px solid #f0b429;
}

/* The buttons of message boxes and dialogs at the platform's usual size. */
QMessageBox QPushButton, QDialogButtonBox QPushButton {
    min-width: 75px;
    min-height: 23px;
    padding: 2px 12px;
}

QLineEdit, QTreeView {
    background-color: #ffffff;
    color: #1f2d3d;
    border: 1px solid #b8c4d0;
    selection-background-color: #2b6cb0;
    selection-color: #ffffff;
}

QLineEdit:focus, QTreeView:focus {
    border: 1px solid #1f4e79;
}

QHeaderView {
    background-color: #dde5ee;
    color: #1f2d3d;
}

QHeaderView::section {
    background-color: #dde5ee;
    border: none;
    border-right: 1px solid #b8c4d0;
    padding: 2px 6px;
    color: #1f2d3d;
}

QProgressBar {
    border: 1px solid #b8c4d0;
    border-radius: 4px;
    background-color: #ffffff;
    text-align: center;
    color: #1f2d3d;
}

QProgressBar::chunk {
    background-color: #7fb2e5;
}

QToolTip {
    color: #1f2d3d;
    background-color: #fffbe6;
    border: 1px solid #f0b429;
}
