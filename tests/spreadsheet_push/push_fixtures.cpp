/*
 * Builds what the push tests run against: real workbooks, and servers on loopback ports. A
 * workbook starts as a Python script that WriteWorkbook generates and runs; the saved file can
 * then go through ssconvert or soffice. These programs run through the shell, and a failed command
 * becomes a std::runtime_error that carries the command line or the program's log. Each server
 * lets the system choose its port, so a test takes the address from url() once the object exists.
 * FakeTally answers on threads of its own and shares the recorded bodies with the test under a
 * mutex.
 */
#include "spreadsheet_push/push_fixtures.h"

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/fixtures.h"

namespace tally::test {

// Works byte by byte: text with an apostrophe, it's, becomes u'it\'s', and a line feed becomes
// \x0a, so the literal stays on one line of the script.
std::string Py(const std::string& text) {
  std::string out = "u'";
  // Unsigned, because with a signed char the bytes of a UTF-8 sequence would be negative, fall
  // below 0x20 and be escaped as control characters.
  for (unsigned char c : text) {
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // The escape takes five bytes: backslash, x, two hex digits and the terminator.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);  // the script is UTF-8
    }
  }
  return out + "'";
}

void WriteWorkbook(const std::filesystem::path& file,
                   const std::vector<std::vector<std::string>>& rows) {
  std::string script =
      "# -*- coding: utf-8 -*-\n"
      "import sys, datetime, xlwt\n"
      "from datetime import date, datetime as dt, time\n"
      "wb = xlwt.Workbook(encoding='utf-8')\n"
      "ws = wb.add_sheet('Items')\n"
      "styles = {date: xlwt.easyxf(num_format_str='dd/mm/yyyy'),\n"
      "          dt: xlwt.easyxf(num_format_str='dd/mm/yyyy hh:mm:ss'),\n"
      "          time: xlwt.easyxf(num_format_str='hh:mm:ss')}\n"
      "class Fmt:\n"
      "  def __init__(self, value, code): self.value, self.code = value, code\n"
      "class Rich:\n"
      "  def __init__(self, *pieces): self.pieces = pieces\n"
      "bold = xlwt.Font(); bold.bold = True\n"
      "rows = [\n";
  for (const auto& row : rows) {
    script += "  [";
    // Cells go into the script as they are, so text must have been through Py first. An empty
    // string becomes None, which the script skips, while an empty row becomes an empty list that
    // enumerate still counts, so the rows after it keep their numbers.
    for (const auto& cell : row) script += (cell.empty() ? "None" : cell) + ", ";
    script += "],\n";
  }
  // Styles are looked up by exact type: a datetime is also a date, and an isinstance test would
  // give it the format without the time. Fmt and Rich are unpacked before the plain write, which
  // takes only ordinary values.
  script +=
      "]\n"
      "for r, cells in enumerate(rows):\n"
      "  for c, v in enumerate(cells):\n"
      "    if v is None: continue\n"
      "    if type(v) in styles: ws.write(r, c, v, styles[type(v)])\n"
      "    elif isinstance(v, Fmt): ws.write(r, c, v.value, xlwt.easyxf(num_format_str=v.code))\n"
      "    elif isinstance(v, Rich): ws.write_rich_text(r, c, [(p, bold) if i % 2 == 0 else p for i, p in enumerate(v.pieces)])\n"
      "    else: ws.write(r, c, v)\n"
      "other = wb.add_sheet('Other')\n"
      "for r in range(60):\n"
      "  for c in range(10): other.write(r, c, 'second sheet')\n"
      "wb.save(sys.argv[1])\n";
  // The whole file name is kept, so import_ITEM.xls gets import_ITEM.xls.py and two workbooks in
  // one folder never share a script.
  const auto py = file.parent_path() / (file.filename().string() + ".py");
  WriteFile(py, script);
  // Debian's python3, which has xlwt; not whatever python3 comes first on the PATH.
  const std::string command = "/usr/bin/python3 '" + py.string() + "' '" + file.string() + "'";
  // The throw comes before the removal, so after a failure the script is still there to be read or
  // run again.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("xlwt failed: " + command);
  std::filesystem::remove(py);
}

void ConvertWorkbook(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::string& type) {
  // The formulas calculated by Gnumeric and stored with their results; a
  // .csv holds each cell as the sheet shows it.
  std::string command = "ssconvert --recalc";
  // The one type that is not passed on as given: it needs the text exporter with options, and
  // these name the sheet that WriteWorkbook calls Items.
  if (type == "csv") command += " --export-type=Gnumeric_stf:stf_assistant -O 'sheet=Items format=preserve'";
  else command += " --export-type=" + type;
  command += " '" + from.string() + "' '" + to.string() + "' >'" + to.string() + ".log' 2>&1";
  // An exit status of zero is not enough, the file must exist too. The log is read into the
  // exception here and removed only after a success.
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(to))
    throw std::runtime_error("ssconvert failed: " + command + ": " + ReadFile(to.string() + ".log"));
  std::filesystem::remove(to.string() + ".log");
}

std::filesystem::path SaveWithLibreOffice(const std::filesystem::path& from, const std::string& filter,
                                          const std::string& extension) {
  // A profile of its own beside the file, so that tests run side by side.
  const auto folder = from.parent_path() / ("libreoffice-" + extension);
  // Has to come before the command, since the shell opens the log in this folder before it starts
  // soffice.
  std::filesystem::create_directories(folder);
  const std::string command = "HOME='" + folder.string() + "' soffice --headless --norestore " +
                              "-env:UserInstallation=file://" + (folder / "profile").string() +
                              " --convert-to '" + extension + ":" + filter + "' --outdir '" +
                              folder.string() + "' '" + from.string() + "' >'" + folder.string() +
                              "/log' 2>&1";
  // soffice is given only a folder and names the file itself, from the source's stem and the new
  // extension: items.xls saved as ods is libreoffice-ods/items.ods.
  const auto to = folder / (from.stem().string() + "." + extension);
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(to))
    throw std::runtime_error("soffice failed: " + command + ": " + ReadFile(folder / "log"));
  return to;
}

// Starts soffice twice on one profile. The first start creates it, then the macro's module is
// written into it, and the second start runs the macro with the source, the target and the filter
// as arguments.
std::filesystem::path SaveWithPasswordByLibreOffice(const std::filesystem::path& from, const std::string& filter,
                                                    const std::string& extension) {
  const auto folder = from.parent_path() / ("libreoffice-locked-" + extension);
  std::filesystem::create_directories(folder);
  const std::string soffice = "HOME='" + folder.string() + "' soffice --headless --norestore " +
                              "-env:UserInstallation=file://" + (folder / "profile").string() + " ";
  // Appends, unlike the log of SaveWithLibreOffice, so that the second start does not wipe what
  // the first one said.
  const std::string log = " >>'" + folder.string() + "/log' 2>&1";
  // The first start makes the profile, and its Basic library for the macro.
  if (std::system((soffice + "--terminate_after_init" + log).c_str()) != 0)
    throw std::runtime_error("soffice failed: " + ReadFile(folder / "log"));
  // The Basic source sits inside XML, hence the quotes written as entities. The module's name and
  // the Sub's name must match the macro address built below.
  WriteFile(folder / "profile/user/basic/Standard/Module1.xba",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE script:module PUBLIC \"-//OpenOffice.org//DTD OfficeDocument 1.0//EN\" \"module.dtd\">\n"
            "<script:module xmlns:script=\"http://openoffice.org/2000/script\" script:name=\"Module1\" "
            "script:language=\"StarBasic\">\n"
            "Sub SaveLocked(from As String, target As String, filter As String)\n"
            "  Dim load(0) As New com.sun.star.beans.PropertyValue\n"
            "  load(0).Name = &quot;Hidden&quot;\n"
            "  load(0).Value = True\n"
            "  doc = StarDesktop.loadComponentFromURL(ConvertToURL(from), &quot;_blank&quot;, 0, load())\n"
            "  Dim store(1) As New com.sun.star.beans.PropertyValue\n"
            "  store(0).Name = &quot;FilterName&quot;\n"
            "  store(0).Value = filter\n"
            "  store(1).Name = &quot;Password&quot;\n"
            "  store(1).Value = &quot;secret&quot;\n"
            "  doc.storeToURL(ConvertToURL(target), store())\n"
            "  doc.close(True)\n"
            "End Sub\n"
            "</script:module>\n");
  const auto to = folder / (from.stem().string() + "." + extension);
  // Double quotes delimit the Basic strings, and single quotes around the whole keep the shell
  // from touching them or the parentheses.
  const std::string macro = "'macro:///Standard.Module1.SaveLocked(\"" + from.string() + "\",\"" + to.string() +
                            "\",\"" + filter + "\")'";
  // The exit status speaks for soffice, not for the macro, so the target's existence is what shows
  // that SaveLocked did its work.
  if (std::system((soffice + macro + log).c_str()) != 0 || !std::filesystem::exists(to))
    throw std::runtime_error("soffice failed: " + macro + ": " + ReadFile(folder / "log"));
  return to;
}

namespace {

// line_error goes in as it is, so the caller escapes it for XML; when it is empty the element is
// left out altogether.
std::string Response(int created, int errors, const std::string& line_error) {
  std::string r = "<RESPONSE>\r\n";
  if (!line_error.empty()) r += "<LINEERROR>" + line_error + "</LINEERROR>\r\n";
  r += "<CREATED>" + std::to_string(created) +
       "</CREATED>\r\n<ALTERED>0</ALTERED>\r\n<DELETED>0</DELETED>\r\n<LASTVCHID>0</LASTVCHID>\r\n"
       "<LASTMID>0</LASTMID>\r\n<COMBINED>0</COMBINED>\r\n<IGNORED>0</IGNORED>\r\n<ERRORS>" +
       std::to_string(errors) +
       "</ERRORS>\r\n<CANCELLED>0</CANCELLED>\r\n<EXCEPTIONS>0</EXCEPTIONS>\r\n</RESPONSE>\r\n";
  return r;
}

// A socket as the system's calls take it: an int on POSIX, a SOCKET on Windows.
using NativeSocket = decltype(::socket(0, 0, 0));
// Sockets are kept as std::intptr_t, wide enough for either system's type, and turned back only at
// the calls.
NativeSocket Native(std::intptr_t fd) { return static_cast<NativeSocket>(fd); }

#if defined(_WIN32)
using SocketLength = int;
void CloseSocket(std::intptr_t fd) { ::closesocket(Native(fd)); }
// The socket library, started once for the tests' own sockets.
const bool kSocketsStarted = [] {
  WSADATA data;
  return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
using SocketLength = socklen_t;
void CloseSocket(std::intptr_t fd) { ::close(Native(fd)); }
#endif

// Returns a socket that is bound but not listening, and sets port to the one the system chose. The
// caller owns it, decides whether to listen, and closes it with CloseSocket.
std::intptr_t BoundSocket(int& port) {
  const auto fd = static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Zero asks for any free port; getsockname then tells which one it was.
  a.sin_port = 0;
  // Windows' INVALID_SOCKET also becomes -1 in a std::intptr_t, so one test serves both systems.
  if (fd < 0 || ::bind(Native(fd), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("cannot bind a loopback socket");
  SocketLength len = sizeof a;
  ::getsockname(Native(fd), reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// The address in numbers, since the sockets are bound for IPv4 only and a host name might resolve
// to IPv6 first.
std::string Url(int port) { return "http://127.0.0.1:" + std::to_string(port); }

}  // namespace

std::string TallyCreated() { return Response(1, 0, ""); }
std::string TallyRefused(const std::string& line_error) { return Response(0, 1, line_error); }

void AnswerHuge(httplib::Response& reply, std::size_t bytes, bool chunked) {
  // Static, as the providers use both strings after this function has returned.
  static const std::string head = "<RESPONSE><CREATED>0</CREATED><ERRORS>1</ERRORS><LINEERROR>";
  static const std::string xs(64 * 1024, 'x');
  // Each call gives the next piece: a bounded number of calls, whether the
  // answer is whole or the client goes away.
  const auto give = [bytes](std::size_t offset, httplib::DataSink& sink) -> std::size_t {
    // Past the first piece the body is all x, so each piece can start at the beginning of xs. For
    // 100 MB the calls send 59 bytes of head, then 1600 pieces of up to 64 KB, the last cut short
    // so that the total is exactly bytes. Zero means the end, or a client that is gone.
    if (offset >= bytes) return 0;
    const std::string& from = offset < head.size() ? head : xs;
    const std::size_t at = offset < head.size() ? offset : 0;
    const std::size_t n = std::min(from.size() - at, bytes - offset);
    return sink.write(from.data() + at, n) ? n : 0;
  };
  if (chunked) {
    // The provider is kept in a std::function, whose copies must share one count, so it lives
    // behind a pointer.
    auto sent = std::make_shared<std::size_t>(0);
    reply.set_chunked_content_provider("text/xml", [give, sent, bytes](std::size_t, httplib::DataSink& sink) {
      // A chunked answer has no announced length, so done() has to mark its end.
      if (*sent >= bytes) {
        sink.done();
        return true;
      }
      const std::size_t n = give(*sent, sink);
      *sent += n;
      return n > 0;
    });
  } else {
    reply.set_content_provider(bytes, "text/xml",
                               [give](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return give(offset, sink) > 0;
                               });
  }
}

FakeTally::FakeTally(Answer answer) : answer_(std::move(answer)) {
  server_.Post("/", [this](const httplib::Request& req, httplib::Response& res) {
    // Exports are answered before anything is recorded, so bodies() holds imports only.
    if (req.body.find("<TALLYREQUEST>Export</TALLYREQUEST>") != std::string::npos) {
      // What a run asks before it sends: one company, which has nothing yet.
      const bool companies = req.body.find("<TYPE>Company</TYPE>") != std::string::npos;
      res.set_content("<ENVELOPE><HEADER><VERSION>1</VERSION><STATUS>1</STATUS></HEADER><BODY><DATA><COLLECTION>" +
                          std::string(companies ? "<COMPANY NAME=\"Fake Co\"/>" : "") +
                          "</COLLECTION></DATA></BODY></ENVELOPE>",
                      "text/xml");
      return;
    }
    {
      // Recorded before it is answered, so a client that has its answer can rely on finding the
      // request in bodies(). The lock ends before answer_ runs, so a slow answer does not block a
      // test that reads the bodies.
      const std::lock_guard lock(mutex_);
      bodies_.push_back(req.body);
    }
    if (answer_) {
      answer_(req.body, res);
    } else {
      res.set_content(TallyCreated(), "text/xml");
    }
  });
  // Answers in one segment, as a real server does, not held back waiting for
  // the client's delayed ACK; and drops a kept-alive connection soon once
  // stopped.
  server_.set_tcp_nodelay(true);
  server_.set_keep_alive_timeout(1);
  // Bound before the thread starts, so the port is known and a failure throws while there is no
  // thread to join.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test server cannot bind");
  // The wait below lets the constructor return only once the server runs: a test may send at once,
  // and the destructor's stop() meets a running server.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The join must finish in here: the handlers use mutex_ and bodies_, which are destroyed before
// server_ is.
FakeTally::~FakeTally() {
  server_.stop();
  thread_.join();
}

std::string FakeTally::url() const { return Url(port_); }

// A copy, taken under the lock, since the server may be adding a request at that moment.
std::vector<std::string> FakeTally::bodies() const {
  const std::lock_guard lock(mutex_);
  return bodies_;
}

SilentServer::SilentServer() {
  fd_ = BoundSocket(port_);
  // The system completes connections by itself up to this backlog, so a client connects, sends its
  // request and then waits until its own timeout.
  if (::listen(Native(fd_), 16) != 0) throw std::runtime_error("cannot listen");
}
SilentServer::~SilentServer() { CloseSocket(fd_); }
std::string SilentServer::url() const { return Url(port_); }

ClosedPort::ClosedPort() { fd_ = BoundSocket(port_); }
// From here on the system may give the port to another program, so the object must outlive the
// push that is meant to be refused.
ClosedPort::~ClosedPort() { CloseSocket(fd_); }
std::string ClosedPort::url() const { return Url(port_); }

}  // namespace tally::test
