#pragma once

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a project's name; Accepted tells whether a non-empty name was
// confirmed, LabeledEdit1 holds it.
class TNamePrForm : public QDialog {
    Q_OBJECT
public:
    explicit TNamePrForm(QWidget* parent = nullptr);

    void Button2Click(); // "ОК"
    void Button1Click(); // "Отмена"

    bool Accepted = false;
    // How many characters the database keeps of a project's name; a longer
    // name is refused here, with the dialog still open.
    std::optional<int> MaxLength;
    QLabel* Label = nullptr;
    QLineEdit* LabeledEdit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override; // FormKeyDown
};
