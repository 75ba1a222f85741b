#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the database to work with: a typed path or a picked .fdb file.
class TNameData : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kFilter = "Файлы firebird(*.fdb)|*.fdb";

    explicit TNameData(QWidget* parent = nullptr);

    void Button1Click(); // "..."
    void Button3Click(); // "Сохранить"
    void Button2Click(); // "Выход"

    bool Accepted = false;
    QLabel* Label = nullptr;
    QLineEdit* LabeledEdit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
