/*
 * Draws the simulated robot in a Qt window while its server runs on a second thread. The threads
 * meet in the ViewLink: a notify callback queues RefreshSoon on the window's thread, a short timer
 * bundles the news, and Refresh takes one batch and spreads it over plan, labels and lists. In the
 * other direction, buttons post the same text lines a user could type on the console. The window
 * works on its own SimRobot, replaced whole by a batch that carries one. Closing the window posts
 * quit, and the server's end closes the window, so either side can finish the run.
 */
#include "WorldWindow.h"

#include "CameraPicture.h"
#include "SimRobot.h"
#include "ViewLink.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <pthread.h>
#include <thread>

namespace aibo_sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFieldOfView = 57.6;
const QColor kRobotColour(60, 60, 72);

// Each name does three jobs: button text, key into the robot's variables and argument of the touch
// command. It must therefore be spelled exactly as the robot spells it; the order here fixes the
// button's place in the grid.
const char* const kLatches[] = {"Head_ON",  "Head_Pat", "Head_Hit", "Jaw_ON",   "Back_ON",  "LFLeg_ON",
                                "RFLeg_ON", "LRLeg_ON", "RRLeg_ON", "RTail_ON", "CTail_ON", "LTail_ON"};

struct LightGroup {
    const char* title;
    std::vector<const char*> names;
};
const LightGroup kLights[] = {
    {"Scheinwerfer", {"Spot"}},
    {"Warnlicht", {"Warn"}},
    {"Augen links", {"Eye_L1", "Eye_L2", "Eye_L3"}},
    {"Augen rechts", {"Eye_R1", "Eye_R2", "Eye_R3"}},
    {"Gesicht", {"Face_1", "Face_2", "Face_3"}},
    {"Rücken", {"Back_1", "Back_2", "Back_3", "Back_4", "Back_5", "Back_6", "Back_7", "Back_8", "Back_9"}},
};

// Finds the value by name. A name without an entry counts as 0, so its lamp is drawn dark or its
// label shows 0 and the window carries on.
int Var(const SimRobot& robot, const char* name)
{
    auto it = robot.Variables().find(name);
    return it == robot.Variables().end() ? 0 : it->second;
}

// The room from above, to scale: +x to the right, +y up.
class PlanWidget : public QWidget {
public:
    explicit PlanWidget(QWidget* parent) : QWidget(parent)
    {
        setMinimumSize(420, 420);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // Keeps its own copy of pose and path, because painting happens later: update() only schedules
    // a paintEvent, and several calls before it runs cost one drawing.
    void Show(const SimRobot::Pose& pose, int distance, const std::vector<QPointF>& path)
    {
        m_pose = pose;
        m_distance = distance;
        m_path = path;
        m_shown = true;
        update();
    }
    bool Shown() const { return m_shown; }
    const SimRobot::Pose& Pose() const { return m_pose; }
    int PathPoints() const { return static_cast<int>(m_path.size()); }

    // Millimetres in the room to pixels of this widget.
    QPointF Map(double x, double y) const
    {
        // The shorter side decides, so the room stays square and centred in a stretched widget.
        // The minus before y turns the room's upward axis into the screen's downward one. In a 420
        // by 420 widget with a half room of 2000 mm, side is 396 and scale 0.099, so (1000, 1000)
        // lands at (309, 111).
        const double side = std::min(width(), height()) - 2.0 * kMargin;
        const double scale = side / (2 * SimRobot::kRoomHalf);
        return {width() / 2.0 + x * scale, height() / 2.0 - y * scale};
    }
    // Pixels per millimetre, by the same formula as in Map. Change both together, or sizes drawn
    // with it no longer fit the positions.
    double Scale() const { return (std::min(width(), height()) - 2.0 * kMargin) / (2 * SimRobot::kRoomHalf); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), palette().window());
        const double half = SimRobot::kRoomHalf, s = Scale();
        const QRectF room(Map(-half, half), Map(half, -half));
        // The carpet's 250 mm tiles, as the camera sees them.
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) {
                const bool odd = (i + j) & 1;
                // A tile's top edge on screen is its larger y, hence j + 1: the rectangle starts
                // at the upper left corner and grows downwards.
                const QPointF a = Map(-half + i * 250, -half + (j + 1) * 250);
                p.fillRect(QRectF(a, QSizeF(250 * s, 250 * s)), odd ? QColor(95, 135, 80) : QColor(120, 160, 100));
            }
        for (int wall = 0; wall < 4; ++wall) {
            int r, g, b;
            SimRobot::WallColour(wall, r, g, b);
            p.setPen(QPen(QColor(r, g, b), 8, Qt::SolidLine, Qt::SquareCap));
            // Walls 0 and 1 are the vertical ones at x = half and x = -half, walls 2 and 3 the
            // horizontal ones at y = half and y = -half.
            const double c = wall % 2 == 0 ? half : -half;
            if (wall < 2)
                p.drawLine(Map(c, -half), Map(c, half));
            else
                p.drawLine(Map(-half, c), Map(half, c));
        }
        if (!m_shown)
            return;
        const QPointF robot = Map(m_pose.x, m_pose.y);
        // Direction of sight in the room, in degrees: the body's heading plus the head's turn.
        // Heading 90 and turn -30 look towards 60.
        const double look = m_pose.heading + m_pose.head[1];
        // The camera's field of view, cut off by the walls.
        p.save();
        p.setClipRect(room);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 240, 120, 90));
        // Three room widths, longer than any line through the room, so the arc itself lies outside
        // and the clip rectangle forms the far edge.
        const double reach = 6 * half * s;
        QPainterPath wedge(robot);
        wedge.arcTo(QRectF(robot.x() - reach, robot.y() - reach, 2 * reach, 2 * reach), look - kFieldOfView / 2,
                    kFieldOfView);
        wedge.closeSubpath();
        p.drawPath(wedge);
        p.restore();
        // The path walked so far.
        if (m_path.size() > 1) {
            QPolygonF line;
            for (const QPointF& point : m_path)
                line << Map(point.x(), point.y());
            p.setPen(QPen(QColor(30, 60, 160), 2, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(line);
        }
        const double ballR = std::max(3.0, SimRobot::kBallRadius * s);
        p.setPen(QPen(QColor(120, 20, 70), 1));
        p.setBrush(QColor(235, 60, 150));
        p.drawEllipse(Map(m_pose.ballX, m_pose.ballY), ballR, ballR);
        // What "Distance" reports, measured along the head's line of sight.
        const double lookRad = look * kPi / 180, tilt = m_pose.head[0] * kPi / 180;
        // The distance runs along a tilted line of sight; its share on the floor is the cosine
        // part. 1000 mm at a tilt of 60 degrees is drawn 500 mm long.
        const double ahead = m_distance * std::cos(tilt);
        p.setPen(QPen(QColor(220, 30, 30), 2));
        p.drawLine(robot, Map(m_pose.x + ahead * std::cos(lookRad), m_pose.y + ahead * std::sin(lookRad)));
        // The robot: body along its heading, head direction as a short line.
        p.save();
        p.translate(robot);
        // The painter turns clockwise for positive angles, headings run anticlockwise, hence the
        // minus. Everything up to restore is drawn as if the robot faced right, with its centre at
        // the origin.
        p.rotate(-m_pose.heading);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(kRobotColour);
        p.drawRoundedRect(QRectF(-140 * s, -80 * s, 280 * s, 160 * s), 40 * s, 40 * s);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(140 * s, 0), QPointF(80 * s, -40 * s), QPointF(80 * s, 40 * s)}));
        p.restore();
        p.setPen(QPen(QColor(255, 150, 0), 3));
        // The front end of the body, 140 mm ahead of the centre, worked out by hand since the
        // turned coordinates are gone after restore. At heading 90 the offset is (0, -140 * s),
        // upwards on the screen.
        const QPointF nose =
            robot + QPointF(std::cos(m_pose.heading * kPi / 180), -std::sin(m_pose.heading * kPi / 180)) * 140 * s;
        p.drawLine(nose, nose + QPointF(std::cos(lookRad), -std::sin(lookRad)) * 120 * s);
    }

private:
    static constexpr double kMargin = 12;
    SimRobot::Pose m_pose{};
    int m_distance = 0;
    std::vector<QPointF> m_path;
    bool m_shown = false;
};

// Has to be created and called on the thread of the QApplication; the server's thread reaches it
// by queueing RefreshSoon. The link is held by reference and must outlive the window.
class WorldWindow : public QWidget {
public:
    explicit WorldWindow(ViewLink& link) : m_link(link)
    {
        setWindowTitle("AIBO-Ersatz – Ansicht");
        auto* top = new QHBoxLayout(this);
        auto* left = new QVBoxLayout;
        left->addWidget(new QLabel("Raum von oben (4 m × 4 m)"));
        m_plan = new PlanWidget(this);
        left->addWidget(m_plan, 1);
        m_reset = new QPushButton("Zurücksetzen");
        m_reset->setToolTip("Roboter und Ball an ihre Anfangsplätze");
        // The button changes nothing here itself. It posts the console line, and the new position
        // comes back as a Reset event in a later batch.
        connect(m_reset, &QPushButton::clicked, this, [this] { m_link.Post("reset"); });
        left->addWidget(m_reset, 0, Qt::AlignLeft);
        top->addLayout(left, 1);

        auto* right = new QVBoxLayout;
        auto* camera = new QGroupBox("Kamerabild");
        auto* cameraLayout = new QVBoxLayout(camera);
        m_camera = new QLabel;
        m_camera->setFixedSize(2 * kCameraWidth, 2 * kCameraHeight);
        m_camera->setStyleSheet("background: black");
        cameraLayout->addWidget(m_camera);
        m_sentLabel = new QLabel("Noch kein Bild gesendet");
        cameraLayout->addWidget(m_sentLabel);
        right->addWidget(camera);

        auto* state = new QGroupBox("Zustand");
        auto* stateLayout = new QVBoxLayout(state);
        for (QLabel** label : {&m_poseLabel, &m_headLabel, &m_postureLabel, &m_distanceLabel, &m_batteryLabel}) {
            *label = new QLabel;
            stateLayout->addWidget(*label);
        }
        right->addWidget(state);

        auto* lights = new QGroupBox("Lichter");
        auto* lightsLayout = new QGridLayout(lights);
        int row = 0;
        for (const LightGroup& group : kLights) {
            lightsLayout->addWidget(new QLabel(group.title), row, 0);
            int column = 1;
            for (const char* name : group.names) {
                auto* lamp = new QLabel;
                lamp->setFixedSize(16, 16);
                lamp->setToolTip(name);
                lightsLayout->addWidget(lamp, row, column++);
                m_lamps.push_back({name, lamp});
            }
            ++row;
        }
        // The longest group fills columns 1 to 9; the empty column 10 takes the spare width and
        // keeps the lamps together on the left.
        lightsLayout->setColumnStretch(10, 1);
        right->addWidget(lights);

        auto* touch = new QGroupBox("Berührungssensoren (Klick berührt)");
        auto* touchLayout = new QGridLayout(touch);
        int index = 0;
        for (const char* name : kLatches) {
            auto* button = new QPushButton(name);
            connect(button, &QPushButton::clicked, this, [this, name] { m_link.Post(std::string("touch ") + name); });
            touchLayout->addWidget(button, index / 4, index % 4);
            m_latches.push_back({name, button});
            ++index;
        }
        right->addWidget(touch);

        auto* recent = new QGroupBox("Letzte Befehle");
        auto* recentLayout = new QVBoxLayout(recent);
        m_commands = new QListWidget;
        m_commands->setMinimumHeight(10 * fontMetrics().height() + 8);
        recentLayout->addWidget(m_commands);
        right->addWidget(recent, 1);
        top->addLayout(right);

        m_refreshDue = new QTimer(this);
        // Fires once per start, so no refresh runs while no news comes in; 16 ms bundle what
        // arrives within about one frame.
        m_refreshDue->setSingleShot(true);
        m_refreshDue->setInterval(16);
        connect(m_refreshDue, &QTimer::timeout, this, [this] { Refresh(); });
        m_cameraDue = new QTimer(this);
        m_cameraDue->setSingleShot(true);
        m_cameraDue->setInterval(40);
        connect(m_cameraDue, &QTimer::timeout, this, [this] { ShowCamera(); });

        // "Wait" runs out by itself, without a command.
        auto* clock = new QTimer(this);
        connect(clock, &QTimer::timeout, this, [this] { ShowBusy(); });
        clock->start(100);
        ShowBusy();
    }

    // A burst of commands is drawn once per frame, each of them still in the
    // path and the list, so the window never competes with the server for
    // more than that.
    void RefreshSoon()
    {
        // A running timer is left alone. Restarting it on each notification would push the redraw
        // back for as long as commands keep coming less than 16 ms apart.
        if (!m_refreshDue->isActive())
            m_refreshDue->start();
    }

    void Refresh()
    {
        // The order below matters: events first, so that the path is complete when ShowRobot hands
        // it to the plan; reports after that, so that they print the new state; the end last, so
        // that a report in the final batch is still answered.
        ViewLink::Batch batch = m_link.Take();
        for (const ViewEvent& event : batch.events) {
            const QPointF at(event.pose.x, event.pose.y);
            if (event.kind == ViewEvent::Reset)
                m_path.clear();
            // A command that does not move the robot adds no point. After a reset the path is
            // empty, so the start position becomes its first point.
            if (m_path.empty() || m_path.back() != at)
                m_path.push_back(at);
            if (event.kind == ViewEvent::Command) {
                const QString time =
                    QDateTime::fromMSecsSinceEpoch(
                        std::chrono::duration_cast<std::chrono::milliseconds>(event.when.time_since_epoch()).count())
                        .toString("HH:mm:ss.zzz");
                m_recent.push_front(time + "  " + QString::fromStdString(event.text) +
                                    (event.known ? "" : "  (unbekannt)"));
                if (m_recent.size() > 10)
                    m_recent.pop_back();
            }
        }
        if (!batch.events.empty()) {
            m_commands->clear();
            for (const QString& line : m_recent)
                m_commands->addItem(line);
        }
        if (batch.sent) {
            m_sent = std::move(*batch.sent);
            m_sentNumber = batch.sentNumber;
            const QString time =
                QDateTime::fromMSecsSinceEpoch(
                    std::chrono::duration_cast<std::chrono::milliseconds>(batch.sentWhen.time_since_epoch()).count())
                    .toString("HH:mm:ss.zzz");
            // A size other than a full packet comes from a fault mode that shortens the body, for
            // example 1000 bytes with image-short, and the label says so.
            m_sentLabel->setText(m_sent.size() == kCameraPacketBytes
                                     ? QString("Bild %1 gesendet um %2").arg(m_sentNumber).arg(time)
                                     : QString("Bild %1 gesendet um %2, nur %3 Bytes (Fehlerbild)")
                                           .arg(m_sentNumber)
                                           .arg(time)
                                           .arg(m_sent.size()));
        }
        if (batch.robot) {
            m_robot = std::move(batch.robot);
            ShowRobot();
        }
        for (const std::string& argument : batch.reports)
            Report(argument);
        if (batch.ended)
            close();
    }

private:
    void ShowRobot()
    {
        SimRobot& robot = *m_robot;
        const SimRobot::Pose pose = robot.CurrentPose();
        int distance = 0;
        robot.Value("Distance", SimRobot::Clock::now(), distance);
        // A batch may bring a robot without any event, as at the start; the path then begins where
        // the robot stands.
        if (m_path.empty())
            m_path.push_back(QPointF(pose.x, pose.y));
        m_plan->Show(pose, distance, m_path);
        // Rendering is put off and shared: further robots within the 40 ms find the timer running
        // and are covered by the same picture.
        if (!m_cameraDue->isActive())
            m_cameraDue->start();
        m_poseLabel->setText(QString("Position: x = %1 mm, y = %2 mm, Richtung %3°")
                                 .arg(std::lround(pose.x))
                                 .arg(std::lround(pose.y))
                                 .arg(std::lround(pose.heading)));
        m_headLabel->setText(QString("Kopf: Neigung %1°, Drehung %2°, Rollen %3°")
                                 .arg(pose.head[0])
                                 .arg(pose.head[1])
                                 .arg(pose.head[2]));
        static const char* const postures[] = {"steht", "sitzt", "liegt"};
        m_posture = postures[std::clamp(pose.posture, 0, 2)];
        m_distanceLabel->setText(QString("Abstand (Distance): %1 mm").arg(distance));
        m_batteryLabel->setText(QString("Batterie: %1 %, Batterietemperatur %2 °C, Körpertemperatur %3 °C")
                                    .arg(Var(robot, "Batt_Rest"))
                                    .arg(Var(robot, "Batt_Temp"))
                                    .arg(Var(robot, "Body_Temp")));
        for (auto& [name, lamp] : m_lamps)
            lamp->setStyleSheet(Var(robot, name) ? "background: rgb(255, 220, 40); border: 1px solid black"
                                                 : "background: rgb(90, 90, 90); border: 1px solid black");
        for (auto& [name, button] : m_latches) {
            const bool set = Var(robot, name) != 0;
            button->setText(set ? QString("%1 %2").arg(name).arg(QChar(0x25CF)) : QString(name));
            button->setStyleSheet(set ? "background: rgb(120, 200, 120)" : "");
        }
        ShowBusy();
    }

    // The picture the next image request gets, rendered here rather than on the
    // server's thread, and at most once per tick: the copy the server hands
    // over after sending a packet has it already.
    void ShowCamera()
    {
        // Report may call this ahead of the timer; stopping it first keeps the same picture from
        // being rendered a second time.
        m_cameraDue->stop();
        if (!m_robot)
            return;
        m_robot->RenderPacket(m_packet);
        m_camera->setPixmap(
            QPixmap::fromImage(CameraPicture(m_packet.data(), m_packet.size())
                                   .scaled(m_camera->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    }

    void ShowBusy()
    {
        const bool busy = m_robot && m_robot->IsBusy(SimRobot::Clock::now());
        m_postureLabel->setText(QString("Haltung: %1, %2").arg(m_posture).arg(busy ? "beschäftigt" : "bereit"));
    }

    QPoint OnScreen(QWidget* widget) const { return widget->mapToGlobal(widget->rect().center()); }

    // What the window shows, on the console: for a user who cannot see it and for tests.
    void Report(const std::string& file)
    {
        // A picture still waiting for its timer is rendered now, so the checksum printed below
        // belongs to the robot just shown and not to the one before.
        if (m_cameraDue->isActive())
            ShowCamera();
        QString out;
        const SimRobot::Pose& pose = m_plan->Pose();
        const QPointF inPlan = m_plan->Map(pose.x, pose.y);
        const QPoint inWindow = m_plan->mapTo(this, inPlan.toPoint());
        const QPoint onScreen = m_plan->mapToGlobal(inPlan.toPoint());
        out += QString("Ansicht: Roboter x=%1 y=%2 Richtung=%3 Fenster=%4,%5 Bildschirm=%6,%7\n")
                   .arg(pose.x, 0, 'f', 1)
                   .arg(pose.y, 0, 'f', 1)
                   .arg(pose.heading, 0, 'f', 1)
                   .arg(inWindow.x())
                   .arg(inWindow.y())
                   .arg(onScreen.x())
                   .arg(onScreen.y());
        out += QString("Ansicht: Ball x=%1 y=%2\n").arg(pose.ballX, 0, 'f', 1).arg(pose.ballY, 0, 'f', 1);
        out += QString("Ansicht: Weg %1 Punkte\n").arg(m_plan->PathPoints());
        // Checksum of the window's own rendering, eight hex digits with leading zeros. Comparing
        // it with the one of the packet sent, printed next, tells whether both pictures agree.
        out += QString("Ansicht: Kamerabild %1\n")
                   .arg(PacketChecksum(m_packet.data(), m_packet.size()), 8, 16, QChar('0'));
        if (m_sentNumber > 0)
            out += QString("Ansicht: gesendet Bild %1 %2\n")
                       .arg(m_sentNumber)
                       .arg(PacketChecksum(m_sent.data(), m_sent.size()), 8, 16, QChar('0'));
        else
            out += "Ansicht: gesendet kein Bild\n";
        for (auto& [name, button] : m_latches) {
            const QPoint at = OnScreen(button);
            out += QString("Ansicht: Schalter %1 %2 Bildschirm=%3,%4\n")
                       .arg(name)
                       .arg(m_robot && Var(*m_robot, name) ? "an" : "aus")
                       .arg(at.x())
                       .arg(at.y());
        }
        const QPoint at = OnScreen(m_reset);
        out += QString("Ansicht: Schalter Zuruecksetzen Bildschirm=%1,%2\n").arg(at.x()).arg(at.y());
        out += QString("Ansicht: Befehle %1\n").arg(m_commands->count());
        if (!file.empty()) {
            const bool saved = grab().save(QString::fromStdString(file), "PNG");
            // The file name goes in last: a %1 inside it would otherwise be replaced by the next
            // arg.
            out += QString("Ansicht: %1 %2\n")
                       .arg(saved ? "gespeichert" : "nicht gespeichert")
                       .arg(QString::fromStdString(file));
        }
        // Marks the end of the block, and the flush pushes it out at once even into a pipe, so a
        // reader knows when the answer is complete.
        out += "Ansicht: Ende\n";
        std::fputs(out.toUtf8().constData(), stdout);
        std::fflush(stdout);
    }

    ViewLink& m_link;
    PlanWidget* m_plan;
    QPushButton* m_reset;
    QLabel* m_camera;
    QLabel* m_sentLabel;
    QLabel *m_poseLabel, *m_headLabel, *m_postureLabel, *m_distanceLabel, *m_batteryLabel;
    QListWidget* m_commands;
    QTimer* m_cameraDue;
    QTimer* m_refreshDue;
    std::vector<std::pair<const char*, QLabel*>> m_lamps;
    std::vector<std::pair<const char*, QPushButton*>> m_latches;
    // Empty until the first batch with a robot arrives. ShowRobot runs just after it has been
    // filled and may rely on it; ShowCamera, ShowBusy and Report have to test it.
    std::optional<SimRobot> m_robot;
    std::vector<unsigned char> m_packet, m_sent;
    int m_sentNumber = 0;
    std::vector<QPointF> m_path;
    std::deque<QString> m_recent;
    QString m_posture = "steht";
};

} // namespace

int RunWithWindow(int argc, char** argv, ViewLink& link, std::function<int()> runServer)
{
    // Without a display QApplication would end the process itself, so this is checked first. A set
    // QT_QPA_PLATFORM passes, which lets for instance the offscreen platform run with no DISPLAY.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((!platform || !*platform) && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::printf("Keine Anzeige fuer --view: DISPLAY ist nicht gesetzt (ohne --view braucht der AIBO-Ersatz "
                    "keine)\n");
        std::fflush(stdout);
        return 2;
    }
    // Ctrl-C and SIGTERM belong to the server's loop, which waits for them.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    // Has to come before QApplication and the server thread, as new threads inherit the mask. The
    // signals then stay pending until the server's ppoll opens its mask for them.
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

    QApplication app(argc, argv);
    int result = 0;
    int code = 0;
    {
        WorldWindow window(link);
        // The callback may run on the server's thread, so it touches no widget and just queues the
        // call for the window's thread.
        link.SetNotify([&window] {
            QMetaObject::invokeMethod(
                &window, [&window] { window.RefreshSoon(); }, Qt::QueuedConnection);
        });
        std::thread server([&] {
            result = runServer();
            // Also reached when the server cannot open its ports, so the window closes by itself
            // instead of waiting for news.
            link.Ended();
        });
        window.resize(1180, 900);
        window.show();
        code = app.exec();
        // The user may have closed the window while the server still waits for work; this line
        // ends its loop, without which join would block. After join, result can be read and the
        // server no longer calls the callback, so it is taken out before the window is destroyed.
        link.Post("quit");
        server.join();
        link.SetNotify(nullptr);
    }
    return result != 0 ? result : code;
}

} // namespace aibo_sim
