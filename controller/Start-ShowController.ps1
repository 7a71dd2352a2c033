<#
.SYNOPSIS
  Runs one PowerPoint slide show for slideshow-source and steers it from the plug-in's events.

.DESCRIPTION
  Started hidden by the plug-in from its own folder. Checks that desktop PowerPoint is there,
  lets the operator choose a presentation, opens it as an untitled read-only copy (so that
  nothing the operator has open is touched) with its macros disabled, runs it as a full-screen
  slide show through PowerPoint's automation interface, finds the slide show window and starts
  SlideRelay.exe (beside this script) with "--hwnd" and "--sender", so that the window is
  published under exactly the plug-in's sender name. Each signal of the next or previous event
  moves one slide; the stop event closes the show, ends the relay and ends this process. The
  show ending on its own (Esc, last slide) or the end of the host process (-HostProcessId) ends
  the controller too, after the same cleanup. A PowerPoint that this script started is quit at
  the end, also after an error. Every step and every error goes to Start-ShowController.log in
  -LogFolder (beside the script when it is not given; no log when it is empty).
  No compiled code and nothing looked up before the dialog: only cmdlets, .NET and COM calls.
#>
param(
  [string]$SenderName = '',
  [string]$StopEventName = '',
  [string]$NextEventName = '',
  [string]$PreviousEventName = '',
  [int]$HostProcessId = 0,
  $LogFolder = $null
)

Set-StrictMode -Version 3
$ErrorActionPreference = 'Stop'

if ($null -eq $LogFolder) { $LogFolder = $PSScriptRoot + '\' }
$logPath = if ([string]::IsNullOrEmpty($LogFolder)) { $null } else {
  Join-Path $LogFolder 'Start-ShowController.log'
}

# One line of the log: local time with milliseconds and this process's id, as every controller
# writes it. Only cmdlets, so that it works in every language mode; a log that cannot be
# written loses the line, never the show.
function Write-ControllerLog([string]$message) {
  if ($null -eq $logPath) { return }
  $line = '[{0:yyyy-MM-dd HH:mm:ss.fff}] [{1}] {2}' -f (Get-Date), $PID, $message
  try { Add-Content -LiteralPath $logPath -Value $line -Encoding UTF8 } catch { }
}

# The first line comes before anything that takes time, so that the log shows how long the
# start took.
Write-ControllerLog "Slide show controller starting. Sender: $SenderName"

# Outside Full Language mode (AppLocker or WDAC policies of the organisation) PowerShell allows
# neither PowerPoint's COM object nor the .NET types this script needs.
if ($ExecutionContext.SessionState.LanguageMode -ne 'FullLanguage') {
  Write-ControllerLog ('ERROR: PowerShell runs in ' + $ExecutionContext.SessionState.LanguageMode +
    ' mode here (Constrained Language mode, set by the organisation): COM automation of ' +
    'PowerPoint cannot work at all in that mode, so Slidra cannot run a slide show on this ' +
    'machine. Ask the administrator to allow Start-ShowController.ps1, or use the PDF source.')
  exit 3
}

# The HRESULT of an error: the innermost COM result it wraps, else its own, as 8 hex digits.
function Get-ResultText($exception) {
  $result = $exception.HResult
  for ($inner = $exception; $null -ne $inner; $inner = $inner.InnerException) {
    if ($inner -is [System.Runtime.InteropServices.COMException]) { $result = $inner.HResult }
  }
  return '0x{0:X8}' -f $result
}

function Write-ControllerError([string]$text, $exception) {
  $message = 'ERROR: ' + $text
  if ($null -ne $exception) {
    $message += ' ' + ($exception.Message -replace '\s+', ' ') + ' HRESULT=' +
      (Get-ResultText $exception)
  }
  Write-ControllerLog $message
}

try {
  # A library of the system, loaded, not compiled.
  Add-Type -AssemblyName System.Windows.Forms
} catch {
  Write-ControllerError 'The controller could not load Windows Forms.' $_.Exception
  exit 1
}

# MsoTriState, PpSlideShowType and MsoAutomationSecurity values of the automation interface.
$msoTrue = -1
$msoFalse = 0
$ppShowTypeSpeaker = 1
$msoAutomationSecurityForceDisable = 3

$waitSliceMilliseconds = 250
$relayExitMilliseconds = 3000
$dialogStopCheckMilliseconds = 250
# PowerPoint refuses calls while it shows a menu or a modal box: retried this long. While it
# starts (first start of a user, licence check, add-ins) it may take far longer to answer.
$busyRetryMilliseconds = 5000
$startRetryMilliseconds = 60000
$busyPauseMilliseconds = 100

# HRESULTs as the signed values that .NET exceptions carry.
$busyResults = @(
  -2147418111,  # RPC_E_CALL_REJECTED 0x80010001
  -2147417846   # RPC_E_SERVERCALL_RETRYLATER 0x8001010A
)
$disconnectedResults = @(
  -2147417848,  # RPC_E_DISCONNECTED 0x80010108
  -2147023174,  # RPC_S_SERVER_UNAVAILABLE 0x800706BA
  -2147418105,  # RPC_E_SERVER_DIED 0x80010007
  -2147418094,  # RPC_E_SERVER_DIED_DNE 0x80010012
  -2147221503   # CO_E_OBJNOTCONNECTED 0x800401FD
)

# A hidden top-most form: owner of the dialog and the message boxes, so that they open in front
# of the full-screen show.
function New-OwnerForm {
  $form = New-Object System.Windows.Forms.Form
  $form.TopMost = $true
  $form.ShowInTaskbar = $false
  $null = $form.Handle
  return $form
}

function Show-ControllerError([string]$text) {
  $owner = New-OwnerForm
  try {
    [void][System.Windows.Forms.MessageBox]::Show($owner, $text, 'Slidra slide show controller',
      [System.Windows.Forms.MessageBoxButtons]::OK, [System.Windows.Forms.MessageBoxIcon]::Error)
  } finally {
    $owner.Dispose()
  }
}

# True when the exception, or one it wraps, carries one of the HRESULTs.
function Test-ResultIn($exception, $results) {
  for ($inner = $exception; $null -ne $inner; $inner = $inner.InnerException) {
    if ($results -contains $inner.HResult) { return $true }
  }
  return $false
}

# Runs an automation call, retrying while PowerPoint says it is busy; other errors, and a busy
# PowerPoint after the retry time, are thrown.
function Invoke-Automation([scriptblock]$call, [int]$retryMilliseconds = $busyRetryMilliseconds) {
  $deadline = [DateTime]::UtcNow.AddMilliseconds($retryMilliseconds)
  while ($true) {
    try {
      return & $call
    } catch {
      if (-not (Test-ResultIn $_.Exception $busyResults) -or [DateTime]::UtcNow -ge $deadline) {
        throw
      }
      Start-Sleep -Milliseconds $busyPauseMilliseconds
    }
  }
}

# What the first bytes of a deck say: 'zip' (an Open XML deck), 'compound' (a legacy .ppt, or
# an Open XML deck encrypted with a password, which is kept in a compound file), or 'other'.
function Get-DeckContainer([string]$path) {
  $stream = [System.IO.File]::OpenRead($path)
  try {
    $head = New-Object byte[] 4
    $read = $stream.Read($head, 0, 4)
  } finally {
    $stream.Dispose()
  }
  if ($read -eq 4 -and $head[0] -eq 0x50 -and $head[1] -eq 0x4B -and $head[2] -eq 3 -and
      $head[3] -eq 4) { return 'zip' }
  if ($read -eq 4 -and $head[0] -eq 0xD0 -and $head[1] -eq 0xCF -and $head[2] -eq 0x11 -and
      $head[3] -eq 0xE0) { return 'compound' }
  return 'other'
}

# Why a deck cannot be shown before PowerPoint is asked: $null when it may be opened.
function Get-DeckProblem([string]$path) {
  $openXml = [System.IO.Path]::GetExtension($path) -match '^\.(pptx|pptm|ppsx|ppsm)$'
  try {
    $container = Get-DeckContainer $path
  } catch {
    return "The presentation cannot be read: $path ($($_.Exception.Message -replace '\s+', ' '))"
  }
  if ($openXml -and $container -eq 'compound') {
    return ("The presentation is protected by a password: $path. Slidra cannot give " +
      'PowerPoint a password; save a copy without it (File > Info > Protect Presentation > ' +
      'Encrypt with Password, empty) and choose that copy.')
  }
  if ($container -eq 'other') {
    return ("The file is damaged or is not a PowerPoint presentation: $path. Open it in " +
      'PowerPoint by hand, let it repair the file, save the repaired copy and choose that.')
  }
  return $null
}

# One argument for a Windows command line, quoted by the rules CommandLineToArgvW reads back:
# backslashes before a quote are doubled and the quote escaped.
function ConvertTo-CommandLineArgument([string]$value) {
  $quoted = [regex]::Replace($value, '(\\*)"', { param($m) $m.Groups[1].Value * 2 + '\"' })
  $quoted = [regex]::Replace($quoted, '(\\+)$', { param($m) $m.Groups[1].Value * 2 })
  return '"' + $quoted + '"'
}

function Open-ControllerEvent([string]$name) {
  return [System.Threading.EventWaitHandle]::OpenExisting($name)
}

# The chosen file, or $null when cancelled, or when the stop event or the host's end closed the
# dialog. The dialog's window is owned by the hidden form: destroying the form destroys the
# dialog with it (DestroyWindow destroys the windows a window owns), which ends the dialog as
# cancelled.
function Select-Presentation {
  $owner = New-OwnerForm
  $dialog = New-Object System.Windows.Forms.OpenFileDialog
  $timer = New-Object System.Windows.Forms.Timer
  try {
    # The plug-in finds the dialog by this title (controller/DialogTitle.h).
    $dialog.Title = 'Choose a presentation for Slidra'
    $dialog.Filter = 'PowerPoint presentations (*.pptx;*.pptm;*.ppt;*.ppsx;*.ppsm;*.pps)|' +
      '*.pptx;*.pptm;*.ppt;*.ppsx;*.ppsm;*.pps|All files (*.*)|*.*'
    $dialog.Multiselect = $false
    $dialog.CheckFileExists = $true
    # The dialog's modal loop runs this timer: on stop, the dialog goes with its owner.
    $timer.Interval = $dialogStopCheckMilliseconds
    $timer.add_Tick({
      if ($stopEvent.WaitOne(0) -or (Test-HostGone)) {
        $timer.Stop()
        $owner.Dispose()
      }
    })
    $timer.Start()
    $chosen = $dialog.ShowDialog($owner) -eq [System.Windows.Forms.DialogResult]::OK
    $timer.Stop()
    if (-not $chosen -or $stopEvent.WaitOne(0) -or (Test-HostGone)) { return $null }
    return $dialog.FileName
  } finally {
    $timer.Dispose()
    $dialog.Dispose()
    $owner.Dispose()
  }
}

# The show runs while its object answers; a busy PowerPoint still runs. That its window still
# exists is the relay's to watch: it ends when the window has gone.
function Test-ShowRunning($view) {
  try {
    $null = $view.State
  } catch {
    return -not (Test-ResultIn $_.Exception $disconnectedResults)
  }
  return $true
}

# One slide step. A step that still fails after the retries is dropped; false once the show's
# object is gone.
function Invoke-ShowStep([scriptblock]$step) {
  try {
    $null = Invoke-Automation $step
  } catch {
    return -not (Test-ResultIn $_.Exception $disconnectedResults)
  }
  return $true
}

# SlideRelay without a console window of its own: a hidden console started through the shell is
# not honoured by every console host, and a visible one would take the focus from the host.
function Start-Relay([string]$arguments) {
  $start = New-Object System.Diagnostics.ProcessStartInfo
  $start.FileName = $relayPath
  $start.Arguments = $arguments
  $start.WorkingDirectory = $PSScriptRoot
  $start.UseShellExecute = $false
  $start.CreateNoWindow = $true
  try {
    return [System.Diagnostics.Process]::Start($start)
  } catch {
    throw "SlideRelay.exe could not be started: $($_.Exception.Message)"
  }
}

function Stop-Relay($process) {
  if ($null -eq $process) { return }
  if (-not $process.WaitForExit($relayExitMilliseconds)) {
    try { $process.Kill() } catch { }
  }
  $process.Dispose()
}

function Release-ComObject($object) {
  if ($null -ne $object -and [System.Runtime.InteropServices.Marshal]::IsComObject($object)) {
    [void][System.Runtime.InteropServices.Marshal]::FinalReleaseComObject($object)
  }
}

# The plug-in's host, by the id it passed; $null when it cannot be watched.
function Get-HostProcess {
  if ($HostProcessId -le 0) { return $null }
  try {
    $hostOfPlugin = [System.Diagnostics.Process]::GetProcessById($HostProcessId)
    # A process younger than this one only took over the id of a host that has gone.
    if ($hostOfPlugin.StartTime -gt [System.Diagnostics.Process]::GetCurrentProcess().StartTime) {
      $hostOfPlugin.Dispose()
      return $null
    }
    return $hostOfPlugin
  } catch {
    return $null
  }
}

function Test-HostGone {
  if ($null -eq $hostProcess) { return $false }
  try { return $hostProcess.HasExited } catch { return $false }
}

if ([string]::IsNullOrEmpty($SenderName) -or [string]::IsNullOrEmpty($StopEventName) -or
    [string]::IsNullOrEmpty($NextEventName) -or [string]::IsNullOrEmpty($PreviousEventName)) {
  Write-ControllerLog ('ERROR: Usage: Start-ShowController.ps1 -SenderName <name> ' +
    '-StopEventName <stop> -NextEventName <next> -PreviousEventName <previous>')
  exit 2
}

try {
  $stopEvent = Open-ControllerEvent $StopEventName
  $nextEvent = Open-ControllerEvent $NextEventName
  $previousEvent = Open-ControllerEvent $PreviousEventName
} catch {
  Write-ControllerError 'The slide show events of the plug-in do not exist.' $_.Exception
  exit 2
}

$hostProcess = Get-HostProcess
if ($null -eq $hostProcess) {
  Write-ControllerLog "WARNING: The host process $HostProcessId cannot be watched; the show ends on stop only."
}
$relayPath = Join-Path $PSScriptRoot 'SlideRelay.exe'
$sessionId = [System.Diagnostics.Process]::GetCurrentProcess().SessionId
$application = $null
$presentations = $null
$presentation = $null
$settings = $null
$window = $null
$view = $null
$relay = $null
$startedPowerPoint = $false
# Shown once everything is closed, so that the box holds up neither the stop nor the show.
$failure = $null

try {
  # The class's registration is all there is to check: no PowerPoint is started for it.
  if ($null -eq [type]::GetTypeFromProgID('PowerPoint.Application')) {
    $failure = ('Slidra needs desktop PowerPoint for Windows, which is not installed here; ' +
      'install it or use the PDF source.')
    Write-ControllerLog ('ERROR: Slidra needs desktop PowerPoint for Windows (PowerPoint.' +
      'Application is not registered on this machine); install it or use the PDF source.')
    throw $failure
  }
  $path = Select-Presentation
  $problem = if ($null -eq $path) { $null } else { Get-DeckProblem $path }
  if ($null -ne $problem) {
    $failure = $problem
    Write-ControllerLog "ERROR: $problem"
  } elseif ($null -eq $path) {
    if ($stopEvent.WaitOne(0)) {
      Write-ControllerLog 'Stop requested before a presentation was chosen.'
    } elseif (Test-HostGone) {
      Write-ControllerLog 'The plug-in''s process has ended before a presentation was chosen.'
    } else {
      Write-ControllerLog 'No presentation was chosen.'
    }
  } else {
    # Only a PowerPoint of this session is the one automation connects to.
    $sessionPowerPoint = @(Get-Process -Name POWERPNT -ErrorAction SilentlyContinue |
      Where-Object { $_.SessionId -eq $sessionId })
    $startedPowerPoint = $sessionPowerPoint.Count -eq 0
    try {
      $application = New-Object -ComObject PowerPoint.Application
    } catch {
      $failure = "PowerPoint could not be started: $($_.Exception.Message)"
      Write-ControllerError 'PowerPoint could not be started.' $_.Exception
      throw
    }
    if ($startedPowerPoint) {
      Write-ControllerLog 'PowerPoint started.'
    } else {
      Write-ControllerLog 'PowerPoint was already running; it is used and left running.'
    }

    try {
      # The first calls may wait for a PowerPoint that is still starting.
      $presentations = Invoke-Automation { , $application.Presentations } $startRetryMilliseconds
      $savedSecurity = Invoke-Automation { $application.AutomationSecurity } $startRetryMilliseconds
    } catch {
      if (Test-ResultIn $_.Exception $busyResults) {
        $failure = ('PowerPoint did not answer while it started: one of its own prompts (first ' +
          'start, licence, sign-in) is probably waiting unseen. Start PowerPoint once by hand, ' +
          'answer its prompts, close it and try again.')
        Write-ControllerError ('PowerPoint did not answer within ' +
          ($startRetryMilliseconds / 1000) + ' s of its start: a prompt of its own (first ' +
          'start, licence, sign-in) blocked the start. Start PowerPoint once by hand, answer ' +
          'its prompts, close it and try again.') $_.Exception
      } else {
        $failure = "PowerPoint could not be started: $($_.Exception.Message)"
        Write-ControllerError 'PowerPoint could not be started.' $_.Exception
      }
      throw
    }
    try {
      # Opened through automation, a deck's macros would all be enabled: disabled for this
      # one open, PowerPoint's own setting restored right after.
      Invoke-Automation { $application.AutomationSecurity = $msoAutomationSecurityForceDisable }
      try {
        # An untitled read-only copy without a document window: closing it can never close, or
        # lose the changes of, a copy of the deck that the operator has open.
        # The comma keeps PowerShell from unrolling the collection into its (maybe no) items.
        $presentation = Invoke-Automation {
          $presentations.Open($path, $msoTrue, $msoTrue, $msoFalse)
        }
      } finally {
        try { Invoke-Automation { $application.AutomationSecurity = $savedSecurity } } catch {
          Write-ControllerError 'PowerPoint''s macro setting could not be restored.' $_.Exception
        }
      }
    } catch {
      $failure = ("PowerPoint could not open the presentation: $path`n" +
        "$($_.Exception.Message)`nIt may be damaged: open it in PowerPoint by hand, let it " +
        'repair the file, save the repaired copy and choose that.')
      Write-ControllerError ("PowerPoint could not open the presentation: $path. It may be " +
        'damaged: open it in PowerPoint by hand, let it repair the file, save the repaired ' +
        'copy and choose that.') $_.Exception
      throw
    }
    Write-ControllerLog "Presentation opened as an untitled read-only copy: $path"
    $slides = Invoke-Automation { , $presentation.Slides }
    $slideCount = Invoke-Automation { $slides.Count }
    Release-ComObject $slides
    $slides = $null

    $settings = Invoke-Automation { , $presentation.SlideShowSettings }
    $window = Invoke-Automation {
      $settings.ShowType = $ppShowTypeSpeaker
      $settings.LoopUntilStopped = $msoFalse
      # Presenter view would put a second window on another screen; not every version has it.
      try { $settings.ShowPresenterView = $msoFalse } catch { }
      $settings.Run()
    }
    $view = Invoke-Automation { , $window.View }
    # HWND is a signed 32-bit value: sign-extended for this process's calls, unsigned
    # hexadecimal for the relay.
    $handleBits = [int32](Invoke-Automation { $window.HWND })
    $handleText = '0x' + $handleBits.ToString('X8')
    Write-ControllerLog "Slide show window $handleText."
    # The relay ends with this process, however it ends, and logs where this one does.
    $relayArguments = '--hwnd ' + $handleText + ' --sender ' +
      (ConvertTo-CommandLineArgument $SenderName) + " --parent-pid $PID --log-folder " +
      (ConvertTo-CommandLineArgument $LogFolder)
    $relay = Start-Relay $relayArguments
    Write-ControllerLog "SlideRelay started (PID=$($relay.Id)) for sender $SenderName."
    $relayRestarted = $false

    # The stop event comes first in the list, so it wins over a slide signal at the same time.
    $handles = [System.Threading.WaitHandle[]]@($stopEvent, $nextEvent, $previousEvent)
    while ($true) {
      $signalled = [System.Threading.WaitHandle]::WaitAny($handles, $waitSliceMilliseconds)
      if ($signalled -eq 0) {
        Write-ControllerLog 'Stop requested; ending the slide show.'
        break
      }
      if (Test-HostGone) {
        Write-ControllerLog 'The plug-in''s process has ended; ending the slide show.'
        break
      }
      if (-not (Test-ShowRunning $view)) {
        Write-ControllerLog 'The slide show has ended.'
        break
      }
      if ($relay.HasExited) {
        $relayCode = $relay.ExitCode
        $relay.Dispose()
        $relay = $null
        # The relay ends by itself, with code 0, when the show's window has gone.
        if ($relayCode -eq 0) {
          Write-ControllerLog 'The slide show has ended.'
          break
        }
        if ($relayRestarted) {
          $failure = "SlideRelay ended again (exit code $relayCode), so the slide show was " +
            "closed. SlideRelay.log in $LogFolder tells why."
          Write-ControllerLog ("ERROR: SlideRelay ended again (exit code $relayCode); the " +
            "slide show is closed; see SlideRelay.log in $LogFolder.")
          break
        }
        $relayRestarted = $true
        Write-ControllerLog "SlideRelay ended (exit code $relayCode); starting it once more."
        $relay = Start-Relay $relayArguments
        Write-ControllerLog "SlideRelay restarted (PID=$($relay.Id)) for sender $SenderName."
      }
      $running = $true
      if ($signalled -eq 1) {
        Write-ControllerLog 'Next step.'
        $running = Invoke-ShowStep { $view.Next() }
      } elseif ($signalled -eq 2) {
        Write-ControllerLog 'Previous step.'
        $running = Invoke-ShowStep { $view.Previous() }
      }
      if (-not $running) {
        Write-ControllerLog 'The slide show has ended.'
        break
      }
      if ($signalled -eq 1 -or $signalled -eq 2) {
        # Only for the log: a show that cannot say where it is goes on all the same.
        try {
          $position = Invoke-Automation { $view.CurrentShowPosition }
          Write-ControllerLog "Slide $position of $slideCount."
        } catch { }
      }
    }
  }
} catch {
  if ($null -eq $failure) {
    $failure = "The slide show stopped: $($_.Exception.Message)"
    Write-ControllerError 'The slide show stopped.' $_.Exception
  }
} finally {
  # Closing the show closes its window, which ends the relay by itself.
  if ($null -ne $view -and (Test-ShowRunning $view)) {
    try { Invoke-Automation { $view.Exit() } } catch { }
  }
  # Our own untitled copy: closing it asks nothing and touches nothing of the operator's.
  if ($null -ne $presentation) {
    try {
      Invoke-Automation {
        $presentation.Saved = $msoTrue
        $presentation.Close()
      }
    } catch {
      Write-ControllerError 'The presentation copy could not be closed.' $_.Exception
    }
  }
  Stop-Relay $relay
  if ($startedPowerPoint -and $null -ne $application) {
    try {
      if ((Invoke-Automation { $presentations.Count }) -eq 0) {
        Invoke-Automation { $application.Quit() }
        Write-ControllerLog 'PowerPoint quit.'
      } else {
        Write-ControllerLog 'PowerPoint is left running: other presentations are open in it.'
      }
    } catch {
      Write-ControllerError 'PowerPoint could not be quit.' $_.Exception
    }
  }
  foreach ($object in @($view, $window, $settings, $presentation, $presentations, $application)) {
    Release-ComObject $object
  }
  $view = $window = $settings = $presentation = $presentations = $application = $null
  # Wrappers of intermediate automation results go with the collection.
  [System.GC]::Collect()
  [System.GC]::WaitForPendingFinalizers()
  if ($null -ne $hostProcess) { $hostProcess.Dispose() }
  $stopEvent.Dispose()
  $nextEvent.Dispose()
  $previousEvent.Dispose()
  Write-ControllerLog 'Slide show controller ended.'
}
if ($null -ne $failure -and -not (Test-HostGone)) {
  Show-ControllerError $failure
  exit 1
}
if ($null -ne $failure) { exit 1 }
exit 0
