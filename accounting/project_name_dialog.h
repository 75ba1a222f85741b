#pragma once

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tally::accounting {

// Asks for a project's name.
class ProjectNameDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProjectNameDialog(QWidget* parent = nullptr);

    // How many characters the database keeps of a project's name; a longer
    // name is refused here, with the dialog still open.
    void setMaxLength(std::optional<int> length) { maxLength_ = length; }
    void setName(const QString& name);
    // A non-empty name was confirmed with "ОК" or Enter.
    bool confirmed() const { return confirmed_; }
    QString name() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void confirm(); // "ОК"
    void cancel();  // "Отмена"

    bool confirmed_ = false;
    std::optional<int> maxLength_;
    QLabel* caption_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
};

} // namespace tally::accounting
