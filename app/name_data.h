#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the database to work with: a typed path, a picked .fdb file, or
// a new, empty database file made here.
class TNameData : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kFilter = "Файлы firebird(*.fdb)|*.fdb";

    explicit TNameData(QWidget* parent = nullptr);

    void Button1Click(); // "..."
    void Button3Click(); // "Сохранить"
    void Button2Click(); // "Выход"
    // "Создать…": a new database file as tallymor-newdb makes it; its path
    // goes into the field. An existing file is never replaced.
    void Button4Click();

    bool Accepted = false;
    QLabel* Label = nullptr;
    QLineEdit* LabeledEdit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
